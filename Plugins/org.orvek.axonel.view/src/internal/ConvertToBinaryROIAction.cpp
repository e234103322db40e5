/*
 * Turns each selected image or segmentation into a new 0/1 mask node. The node is flagged binary,
 * selection ROI and segmentation, and added under the first ROIs category node. ImageOf picks the
 * pixel data and BinaryROI thresholds it through ITK; Run then names, flags and stores each
 * result. Unsupported nodes are reported and skipped. An exception only stops the node that raised
 * it, so the rest of the selection is still converted. One redraw is requested after the loop.
 */
#include "ConvertToBinaryROIAction.h"

#include "EntryFailure.h"

#include <OrvekDataManager.h>
#include <OrvekGroupNodes.h>
#include <OrvekPredicate.h>
#include <OrvekPropertyKeys.h>

#include <mitkImageCast.h>
#include <mitkLabelSetImageConverter.h>
#include <mitkLevelWindowProperty.h>
#include <mitkPropertyKeys.h>
#include <mitkRenderingManager.h>

#include <itkBinaryThresholdImageFilter.h>

#include <exception>
#include <iostream>

namespace
{
  // The node's image, or the image of its segmentation; null for other data.
  mitk::Image::ConstPointer ImageOf(const mitk::DataNode* node)
  {
    if (const auto* image = dynamic_cast<const mitk::Image*>(node->GetData()))
      return image;
    // A segmentation is first flattened into a plain image, so its label values are what the
    // threshold sees.
    if (const auto* segmentation = dynamic_cast<const mitk::MultiLabelSegmentation*>(node->GetData()))
      return mitk::ConvertLabelSetImageToImage(segmentation).GetPointer();
    return nullptr;
  }

  // Voxels of 0.5 or more become 1, the others 0.
  mitk::Image::Pointer BinaryROI(const mitk::Image* image)
  {
    using FloatImage = itk::Image<float, 3>;
    using ByteImage = itk::Image<unsigned char, 3>;
    FloatImage::Pointer values;
    // Values are read as a 3-D float image, so the same 0.5 cut applies whatever the input pixel
    // type.
    mitk::CastToItkImage(image, values);
    auto threshold = itk::BinaryThresholdImageFilter<FloatImage, ByteImage>::New();
    threshold->SetInput(values);
    // Only a lower bound is set, so every value from 0.5 upward is inside: 0.4 gives 0, while 0.5
    // and 7 both give 1.
    threshold->SetLowerThreshold(0.5f);
    threshold->SetInsideValue(1);
    threshold->SetOutsideValue(0);
    threshold->Update();
    mitk::Image::Pointer out;
    mitk::CastToMitkImage(threshold->GetOutput(), out);
    return out;
  }
} // namespace

void ConvertToBinaryROIAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  Orvek::DataManager dataManager(m_DataStorage);
  for (const mitk::DataNode::Pointer& selected : selectedNodes)
  {
    try
    {
      const mitk::Image::ConstPointer image = ImageOf(selected);
      if (!image)
      {
        std::cout << "ConvertToBinaryROIAction: Node " << selected->GetName()
                  << " is neither an Image nor a MultiLabelSegmentation." << std::endl;
        continue;
      }
      auto node = mitk::DataNode::New();
      node->SetData(BinaryROI(image));
      node->SetName(selected->GetName() + " (Binary ROI)");
      for (const char* key :
           {mitk::PropertyKeys::Binary, Orvek::PropertyKeys::SelectionROI, "segmentation", "org.mitk.views.segmentation.ismask"})
        node->SetBoolProperty(key, true);
      // Level 127.5 with window 255 spans 0 to 255. The bounds are then set to 0 and 1 to match
      // the mask's two values.
      mitk::LevelWindow levelWindow(127.5, 255);
      levelWindow.SetWindowBounds(0, 1, true);
      node->SetProperty(mitk::PropertyKeys::LevelWindow, mitk::LevelWindowProperty::New(levelWindow));
      const auto rois = Orvek::Predicate::Property(Orvek::Fiber::GroupNodes::CategoryPropertyName,
                                                   Orvek::Fiber::GroupNodes::ROIsCategoryName);
      const std::vector<mitk::DataNode*> parents = dataManager.GetAll(rois);
      // Without any ROIs category node, the mask is added with no parent.
      dataManager.AddNode(node, parents.empty() ? nullptr : parents.front());
    }
    catch (const std::exception& e)
    {
      std::cout << "ConvertToBinaryROIAction: Exception: " << e.what() << std::endl;
      WarnFailedFor(selected, "Converting to a binary ROI", e.what());
    }
  }
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
