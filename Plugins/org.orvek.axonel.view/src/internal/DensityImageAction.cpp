/*
 * Passes the selection and the data storage to AddSelectionMap with its flag false.
 */
#include "DensityImageAction.h"

#include "TractDensityImage.h"

void DensityImageAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  Orvek::Fiber::AddSelectionMap(selectedNodes, m_DataStorage, false);
}
