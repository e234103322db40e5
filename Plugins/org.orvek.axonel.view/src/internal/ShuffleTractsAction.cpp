#include "ShuffleTractsAction.h"

#include "TriggerProperty.h"

void ShuffleTractsAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  for (const mitk::DataNode::Pointer& node : selectedNodes)
    SetTrigger(node, "ShuffleFibers", true, false);
}
