#include "CreateSphereSOAction.h"

#include "TriggerProperty.h"

#include <OrvekPropertyKeys.h>

void CreateSphereSOAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!selectedNodes.isEmpty())
    SetTrigger(selectedNodes.front(), Orvek::PropertyKeys::Create, std::string("Ellipsoid"), std::string());
}
