/*
 * Asks for a copy of the first selected node by setting its "Duplicate" trigger.
 */
#include "DuplicateTractGroupAction.h"

#include "TriggerProperty.h"

void DuplicateTractGroupAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!selectedNodes.isEmpty())
    SetTrigger(selectedNodes.front(), "Duplicate", true, false);
}
