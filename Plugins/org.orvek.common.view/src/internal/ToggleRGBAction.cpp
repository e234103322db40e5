/*
 * Flips each selected node's Standard2D mapper. An OrvekRGBMapper is replaced by a new
 * ImageVtkMapper2D, and any other mapper, or none, is replaced by a new OrvekRGBMapper. A node
 * whose data is not a 4-D image with three steps in its last dimension is logged and left alone.
 * One render update is requested for each switched node.
 */
#include "ToggleRGBAction.h"

#include <OrvekRGBMapper.h>
#include <mitkBaseRenderer.h>
#include <mitkImage.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkLogMacros.h>
#include <mitkRenderingManager.h>

namespace
{
  bool HasThreeVolumes(const mitk::Image* image)
  {
    // For example, a 2x2x2x3 image passes, while a 3-D volume fails on its dimension count.
    return image && image->GetDimension() == 4 && image->GetDimension(3) == 3;
  }
}

void ToggleRGBAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  for (const auto& node : selectedNodes)
  {
    if (!node)
      continue;
    if (!HasThreeVolumes(dynamic_cast<const mitk::Image*>(node->GetData())))
    {
      MITK_WARN << "Could not view " << node->GetName() << " as RGB.\n"
                << "Make sure the image has 4 dimensions and 3 steps in the last dimension.";
      continue;
    }
    const auto slot = mitk::BaseRenderer::Standard2D;
    // Only an existing RGB mapper switches back, so a second run restores the plain image view.
    if (dynamic_cast<Orvek::Mapper::OrvekRGBMapper*>(node->GetMapper(slot)))
      node->SetMapper(slot, mitk::ImageVtkMapper2D::New());
    else
      node->SetMapper(slot, Orvek::Mapper::OrvekRGBMapper::New());
    mitk::RenderingManager::GetInstance()->RequestUpdateAll();
  }
}
