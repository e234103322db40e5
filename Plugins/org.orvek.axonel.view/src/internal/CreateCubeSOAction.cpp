/*
 * Asks for a cuboid selection object by setting the "Create" trigger on the first selected node.
 */
#include "CreateCubeSOAction.h"

#include "TriggerProperty.h"

void CreateCubeSOAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!selectedNodes.isEmpty())
    SetTrigger(selectedNodes.front(), "Create", std::string("Cuboid"), std::string());
}
