#include "ColorShuffleMasksAction.h"

#include <OrvekPropertyKeys.h>

#include <mitkRenderingManager.h>

#include <QApplication>
#include <QMessageBox>

void ColorShuffleMasksAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (selectedNodes.isEmpty())
    return;
  if (selectedNodes.size() > 1)
  {
    QMessageBox::warning(QApplication::activeWindow(), "Axonel", "You must select only the ROIs node.");
    return;
  }
  selectedNodes.front()->SetIntProperty(Orvek::PropertyKeys::ShuffleColor, 2);
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
