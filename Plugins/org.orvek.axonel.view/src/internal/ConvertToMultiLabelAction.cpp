/*
 * Adds, for each selected image, a multi-label segmentation copy under the reference anatomy and
 * flags it as a selection region. The anatomy is looked up once before the loop, and without it
 * nothing is converted. Inside the loop, a node that is not an image and a conversion that throws
 * are each reported with WarnFailedFor. The loop then moves on to the next node, and one render
 * request follows at the end.
 */
#include "ConvertToMultiLabelAction.h"

#include "EntryFailure.h"
#include "GetAnatNodeWarn.h"

#include <OrvekDataManager.h>
#include <OrvekPropertyKeys.h>

#include <mitkLabelSetImageConverter.h>
#include <mitkRenderingManager.h>

#include <exception>
#include <iostream>

void ConvertToMultiLabelAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (selectedNodes.isEmpty())
    return;
  Orvek::DataManager dataManager(m_DataStorage);
  // false accepts a peaks image as the parent, unlike callers that pass true.
  mitk::DataNode* anatomy = GetAnatNodeWarn(dataManager, false);
  if (!anatomy)
  {
    std::cout << "ConvertToMultiLabelAction: No reference anatomy selected in the Fiber Analysis plugin. Cannot convert."
              << std::endl;
    return;
  }
  for (const mitk::DataNode::Pointer& selected : selectedNodes)
  {
    const auto* image = dynamic_cast<const mitk::Image*>(selected->GetData());
    if (!image)
    {
      WarnFailedFor(selected, "Converting to a multi-label segmentation", "it is not an image");
      continue;
    }
    try
    {
      auto node = mitk::DataNode::New();
      // The conversion may throw; the catch below keeps one failed image from stopping the rest.
      node->SetData(mitk::ConvertImageToLabelSetImage(image));
      node->SetName(selected->GetName() + " (Multi-Label)");
      node->SetBoolProperty(Orvek::PropertyKeys::SelectionROI, true);
      dataManager.AddNode(node, anatomy);
      std::cout << "ConvertToMultiLabelAction: Converted " << selected->GetName()
                << " to Multi-Label Segmentation as child of " << anatomy->GetName() << "." << std::endl;
    }
    catch (const std::exception& e)
    {
      std::cout << "ConvertToMultiLabelAction: Exception: " << e.what() << std::endl;
      WarnFailedFor(selected, "Converting to a multi-label segmentation", e.what());
    }
  }
  // Issued once after the whole loop, even when every node failed.
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
