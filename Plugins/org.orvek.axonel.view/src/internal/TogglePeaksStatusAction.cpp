/*
 * Writes the one-shot "TogglePeaks" trigger on each selected node, then re-fits the views to the
 * storage's bounding objects when a storage was set.
 */
#include "TogglePeaksStatusAction.h"

#include "TriggerProperty.h"

#include <mitkRenderingManager.h>

void TogglePeaksStatusAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  for (const mitk::DataNode::Pointer& node : selectedNodes)
    SetTrigger(node, "TogglePeaks", true, false);
  if (m_DataStorage)
    mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(m_DataStorage);
}
