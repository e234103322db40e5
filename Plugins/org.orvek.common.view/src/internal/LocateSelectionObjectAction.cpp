/*
 * Centres the crosshair on the first selected node's data. The centre is taken from the geometry
 * of time step 0. An empty selection, a node without data, or data without a geometry only logs a
 * warning.
 */
#include "LocateSelectionObjectAction.h"

#include "Locate.h"

#include <mitkBaseData.h>
#include <mitkLogMacros.h>

void LocateSelectionObjectAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  const mitk::DataNode* node = selectedNodes.isEmpty() ? nullptr : selectedNodes.front().GetPointer();
  const mitk::BaseData* data = node ? node->GetData() : nullptr;
  const mitk::BaseGeometry* geometry = data ? data->GetGeometry(0) : nullptr;
  if (!geometry)
  {
    MITK_WARN << "Locate: the selected node holds no object with a geometry";
    return;
  }
  Orvek::CommonView::MoveCrosshairTo(geometry->GetCenter());
}
