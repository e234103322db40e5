#include "EditActiveROIsAction.h"

#include "TriggerProperty.h"

#include <OrvekDataManager.h>

void EditActiveROIsAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (selectedNodes.isEmpty())
    return;
  const mitk::DataNode::Pointer group = selectedNodes.front();
  // The engine's dialog runs inside this call; afterwards the group's children are its
  // active regions.
  SetTrigger(group, "EditActiveROIs", true, false);
  if (!m_DataStorage)
    return;
  Orvek::DataManager dataManager(m_DataStorage);
  if (dataManager.GetNodesInTree(group, true, false).empty())
    dataManager.RemoveNode(group);
}
