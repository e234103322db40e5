/*
 * Sets a ShuffleColor trigger of 2 on a lone selected node and requests a redraw. An empty
 * selection does nothing, and several nodes bring a warning; the node's kind is never checked.
 */
#include "ColorShuffleMasksAction.h"

#include "TriggerProperty.h"

#include <OrvekMainWindow.h>
#include <OrvekPropertyKeys.h>

#include <mitkRenderingManager.h>

#include <QMessageBox>

void ColorShuffleMasksAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (selectedNodes.isEmpty())
    return;
  if (selectedNodes.size() > 1)
  {
    QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel", "You must select only the ROIs node.");
    return;
  }
  SetTrigger(selectedNodes.front(), Orvek::PropertyKeys::ShuffleColor, 2, 0);
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
