/*
 * Gives the selection fresh colours once plain bundles are dropped. A lone category node gets a
 * ShuffleColor trigger of 1, which its observer acts on. Otherwise the nodes are recoloured
 * directly through Orvek::Color::ShuffleColors. A redraw is requested in every case, even when
 * nothing is left.
 */
#include "ColorShuffleAction.h"

#include "PlainBundle.h"
#include "TriggerProperty.h"

#include <OrvekColor.h>
#include <OrvekFiberPredicates.h>
#include <OrvekGroupNodes.h>
#include <OrvekPropertyKeys.h>

#include <mitkRenderingManager.h>

#include <vector>

void ColorShuffleAction::Run(const QList<mitk::DataNode::Pointer>& selection)
{
  using namespace Orvek::Fiber;
  // Their mappers draw their own colours, not the node's.
  const QList<mitk::DataNode::Pointer> selectedNodes = WithoutPlainBundles(selection, "colour");
  if (selectedNodes.size() == 1)
  {
    mitk::DataNode* node = selectedNodes.front();
    // A single node that is not a category is shuffled without any tract or ROI predicate check.
    if (IsTractsCategory(node) || IsROIsCategory(node))
      SetTrigger(node, Orvek::PropertyKeys::ShuffleColor, 1, 0);
    else
      Orvek::Color::ShuffleColors({node});
  }
  else if (selectedNodes.size() > 1)
  {
    const auto tracts = GetTractPredicate();
    const auto regions = GetROIPredicate();
    std::vector<mitk::DataNode*> nodes;
    // With several nodes, category nodes are skipped, and so are nodes that match neither the
    // tract nor the ROI predicate.
    for (const mitk::DataNode::Pointer& node : selectedNodes)
      if (!IsTractsCategory(node) && !IsROIsCategory(node) && (tracts->CheckNode(node) || regions->CheckNode(node)))
        nodes.push_back(node);
    Orvek::Color::ShuffleColors(nodes);
  }
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
