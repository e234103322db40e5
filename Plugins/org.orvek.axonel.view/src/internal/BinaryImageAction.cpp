/*
 * Passes the selected nodes and the stored data storage to AddSelectionMap, with true.
 */
#include "BinaryImageAction.h"

#include "TractDensityImage.h"

void BinaryImageAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  Orvek::Fiber::AddSelectionMap(selectedNodes, m_DataStorage, true);
}
