/*
 * Raises the shuffle trigger on each selected node that is not a plain fiber bundle; plain bundles
 * are left out with a message.
 */
#include "ShuffleTractsAction.h"

#include "PlainBundle.h"
#include "TriggerProperty.h"

#include <OrvekPropertyKeys.h>

void ShuffleTractsAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  for (const mitk::DataNode::Pointer& node : WithoutPlainBundles(selectedNodes, "shuffle the streamlines of"))
    SetTrigger(node, Orvek::PropertyKeys::ShuffleFibers, true, false);
}
