/*
 * Flips the per-renderer visibility of each selected node in every 2D renderer, then has fiber
 * bundles refresh their 2D display and redraws all windows.
 */
#include "Toggle2DAction.h"

#include <Mappers2DSettingsWidget.h>
#include <OrvekView.h>
#include <mitkFiberBundle.h>

#include <mitkBaseRenderer.h>
#include <mitkRenderingManager.h>

#include <algorithm>

void Toggle2DAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (!Orvek::Fiber::Mappers2DSettingsWidget::Instance)
    return;
  std::vector<mitk::BaseRenderer*> renderers = Orvek::View::Get2DRenderers();
  renderers.erase(std::remove(renderers.begin(), renderers.end(), nullptr), renderers.end());
  // Without a 2D window a renderer-independent write would hide the node in 3D as well.
  if (renderers.empty())
    return;
  for (const mitk::DataNode::Pointer& node : selectedNodes)
  {
    bool visible = true;
    // Only the first renderer is read: if the 2D windows disagree, all of them are set to the
    // inverse of the first, so they end up alike.
    node->GetVisibility(visible, renderers.front());
    for (mitk::BaseRenderer* renderer : renderers)
      node->SetVisibility(!visible, renderer);
    if (auto* bundle = dynamic_cast<mitk::FiberBundle*>(node->GetData()))
      bundle->RequestUpdate2D();
  }
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
