#include "ColorUniformAction.h"

#include "PlainBundle.h"
#include "SingleInitialColor.h"

#include <OrvekColor.h>
#include <OrvekDataManager.h>
#include <OrvekFiberPredicates.h>
#include <OrvekFibersColors.h>
#include <OrvekGroupNodes.h>
#include <OrvekMainWindow.h>

#include <mitkRenderingManager.h>

#include <QColorDialog>

namespace
{
  // The colour the user picks, starting from `initial`; invalid when the dialog is cancelled.
  QColor AskColor(const QColor& initial)
  {
    return QColorDialog::getColor(initial, Orvek::Common::MainWindow(), QString());
  }
} // namespace

void ColorUniformAction::Run(const QList<mitk::DataNode::Pointer>& selection)
{
  // Their mappers draw their own colours, not the node's.
  const QList<mitk::DataNode::Pointer> selectedNodes = WithoutPlainBundles(selection, "colour");
  if (selectedNodes.isEmpty())
    return;
  Orvek::DataManager dataManager(m_DataStorage);
  mitk::DataNode* first = selectedNodes.front();
  std::vector<mitk::DataNode*> targets;
  QColor initial;
  if (selectedNodes.size() == 1 && Orvek::Fiber::IsTractsCategory(first))
  {
    // The category's "color" observer passes the colour on to its bundles.
    const std::vector<mitk::DataNode*> children =
      m_DataStorage ? dataManager.GetNodesInTree(first, true, false) : std::vector<mitk::DataNode*>();
    if (children.empty())
      return;
    initial = Orvek::Fiber::GetSingleInitialColor(children);
    targets.push_back(first);
  }
  else if (selectedNodes.size() == 1 && Orvek::Fiber::IsTractGroup(first))
  {
    // A group's colour starts from its own, else from its bundle's.
    mitk::DataNode* parent = m_DataStorage ? dataManager.GetParent(first) : nullptr;
    if (!parent)
      return;
    initial = Orvek::Fiber::GetInitialColor(parent, first);
    targets.push_back(first);
  }
  else
  {
    initial = Orvek::Fiber::GetSingleInitialColor(selectedNodes);
    for (const mitk::DataNode::Pointer& node : selectedNodes)
      targets.push_back(node);
  }

  const QColor color = AskColor(initial);
  if (!color.isValid())
    return;
  for (mitk::DataNode* node : targets)
    Orvek::Color::Apply(node, color);
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
