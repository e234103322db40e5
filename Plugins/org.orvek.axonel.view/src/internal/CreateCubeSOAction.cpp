#include "CreateCubeSOAction.h"

#include "TriggerProperty.h"

#include <OrvekPropertyKeys.h>

void CreateCubeSOAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!selectedNodes.isEmpty())
    SetTrigger(selectedNodes.front(), Orvek::PropertyKeys::Create, std::string("Cuboid"), std::string());
}
