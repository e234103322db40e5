/*
 * Asks for an ellipsoid selection object by setting the "Create" trigger on the first selected
 * node.
 */
#include "CreateSphereSOAction.h"

#include "TriggerProperty.h"

void CreateSphereSOAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!selectedNodes.isEmpty())
    SetTrigger(selectedNodes.front(), "Create", std::string("Ellipsoid"), std::string());
}
