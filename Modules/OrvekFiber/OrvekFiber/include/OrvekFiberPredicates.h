#pragma once
// Node predicates of the fiber engine and the mask/surface conversions.

#include <mitkImage.h>
#include <mitkNodePredicateBase.h>
#include <mitkSurface.h>

namespace mitk
{
  class DataNode;
}

namespace Orvek
{
  namespace Fiber
  {
    // Images that are no helper object, not binary and no segmentation or mask.
    itk::SmartPointer<mitk::NodePredicateBase> GetAnatPredicate();
    // Single-component 4-D unsigned-char images of three volumes.
    itk::SmartPointer<mitk::NodePredicateBase> GetRGBPredicate();
    // Single-component 4-D float images of six volumes, no helper object.
    itk::SmartPointer<mitk::NodePredicateBase> GetTensorsPredicate();
    // Single-component 4-D float images of 3, 6, 9, 12 or 15 volumes, no helper object; with
    // false, also not marked "NotAPeaks".
    itk::SmartPointer<mitk::NodePredicateBase> GetMaximaPredicate(bool acceptNotAPeaks);
    // 3-D images with "binary" true.
    itk::SmartPointer<mitk::NodePredicateBase> IsMaskPredicate();
    // Selection objects, label-set images, surfaces and masks.
    itk::SmartPointer<mitk::NodePredicateBase> GetROIPredicate();
    // "FiberBundle" and "FilteredFiberBundle" data.
    itk::SmartPointer<mitk::NodePredicateBase> GetTractPredicate();
    // "group_name" is "TractGroup" / "ActiveROI".
    itk::SmartPointer<mitk::NodePredicateBase> GetTractGroupPredicate();
    itk::SmartPointer<mitk::NodePredicateBase> GetActiveROIPredicate();

    bool IsTract(const mitk::DataNode* node);
    bool IsTractGroup(const mitk::DataNode* node);
    bool IsActiveROI(const mitk::DataNode* node);

    // A 3-D short image whose middle slice holds fewer than 100 distinct non-zero values, or a
    // 3-D float image whose middle slice holds 1 to 99 distinct integral non-zero values.
    bool IsLabelsImage(const mitk::Image* image);
  } // namespace Fiber

  namespace Surface
  {
    // The plain iso-surface of a binary mask (polygons only), resampled to the reference's
    // spacing.
    itk::SmartPointer<mitk::Surface> ImageToSurface(const mitk::Image* reference, const mitk::Image* mask);
    // A binary image of the inside of a closed surface on the reference's grid.
    itk::SmartPointer<mitk::Image> SurfaceToImage(const mitk::Image* reference, const mitk::Surface* surface);
  } // namespace Surface
} // namespace Orvek
