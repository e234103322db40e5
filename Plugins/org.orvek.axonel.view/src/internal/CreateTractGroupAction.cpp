#include "CreateTractGroupAction.h"

#include "TriggerProperty.h"

#include <OrvekPropertyKeys.h>

void CreateTractGroupAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!selectedNodes.isEmpty())
    SetTrigger(selectedNodes.front(), Orvek::PropertyKeys::CreateNewTractGroup, true, false);
}
