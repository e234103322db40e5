#include "ShuffleTractsAction.h"

#include "TriggerProperty.h"

#include <OrvekPropertyKeys.h>

void ShuffleTractsAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  for (const mitk::DataNode::Pointer& node : selectedNodes)
    SetTrigger(node, Orvek::PropertyKeys::ShuffleFibers, true, false);
}
