#include "DuplicateTractGroupAction.h"

#include "TriggerProperty.h"

#include <OrvekPropertyKeys.h>

void DuplicateTractGroupAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!selectedNodes.isEmpty())
    SetTrigger(selectedNodes.front(), Orvek::PropertyKeys::Duplicate, true, false);
}
