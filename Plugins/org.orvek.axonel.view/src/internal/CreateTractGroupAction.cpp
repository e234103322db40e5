#include "CreateTractGroupAction.h"

#include "TriggerProperty.h"

void CreateTractGroupAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!selectedNodes.isEmpty())
    SetTrigger(selectedNodes.front(), "CreateNewTractGroup", true, false);
}
