/*
 * Asks for a new tract group through a trigger on the first selected node that is not a plain
 * bundle; each plain bundle is reported.
 */
#include "CreateTractGroupAction.h"

#include "PlainBundle.h"
#include "TriggerProperty.h"

#include <OrvekPropertyKeys.h>

void CreateTractGroupAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  const QList<mitk::DataNode::Pointer> nodes = WithoutPlainBundles(selectedNodes, "make a tract group of");
  if (!nodes.isEmpty())
    SetTrigger(nodes.front(), Orvek::PropertyKeys::CreateNewTractGroup, true, false);
}
