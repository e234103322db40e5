/*
 * Builds node predicates that sort data-manager nodes into anatomy images, RGB, tensor and peak
 * volumes, masks, ROIs, tracts, and tract-group or active-ROI group nodes. It also provides a
 * labels-image test and converters between masks and surfaces. Each call builds a fresh predicate
 * and returns it as a base smart pointer. The Is* helpers either check a node against such a
 * predicate or compare the node's group property directly.
 */
#include "OrvekFiberPredicates.h"

#include "OrvekGroupNodes.h"

#include <mitkPropertyKeys.h>
#include <OrvekPredicate.h>
#include <OrvekPropertyKeys.h>
#include <OrvekVoxelHelpers.h>

#include <mitkDataNode.h>
#include <mitkImageCast.h>
#include <mitkManualSegmentationToSurfaceFilter.h>
#include <mitkNodePredicateAnd.h>
#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateNot.h>
#include <mitkNodePredicateOr.h>
#include <mitkNodePredicateProperty.h>
#include <mitkSurfaceToImageFilter.h>

#include <itkImage.h>

#include <vtkCellArray.h>
#include <vtkPolyData.h>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      // Matches 4D float images with one component; for each listed value, a size is registered
      // for dimension index 3.
      mitk::NodePredicateImageInfo::Pointer FloatVolumes(std::initializer_list<unsigned int> volumes)
      {
        auto info = mitk::NodePredicateImageInfo::New();
        info->SetPixelType("float");
        info->SetDimension(4);
        info->SetNumberOfComponents(1);
        for (unsigned int v : volumes)
          info->AddDimensionSize(3, v);
        return info;
      }

      // Returns an empty string when the node has no group property.
      std::string GroupName(const mitk::DataNode* node)
      {
        std::string value;
        node->GetStringProperty(GroupPropertyName, value);
        return value;
      }
    } // namespace

    // An anatomy is an image that is not a helper object, is not binary, and is not flagged as a
    // segmentation or a segmentation mask.
    itk::SmartPointer<mitk::NodePredicateBase> GetAnatPredicate()
    {
      auto predicate = mitk::NodePredicateAnd::New();
      predicate->AddPredicate(mitk::NodePredicateDataType::New("Image"));
      predicate->AddPredicate(Predicate::NotHelperObject());
      predicate->AddPredicate(Predicate::NotProperty(mitk::PropertyKeys::Binary, true));
      predicate->AddPredicate(Predicate::NotProperty("segmentation", true));
      predicate->AddPredicate(Predicate::NotProperty("org.mitk.views.segmentation.ismask", true));
      return predicate.GetPointer();
    }

    itk::SmartPointer<mitk::NodePredicateBase> GetRGBPredicate() { return Predicate::GetRGBPredicate().GetPointer(); }

    itk::SmartPointer<mitk::NodePredicateBase> GetTensorsPredicate()
    {
      return mitk::NodePredicateAnd::New(FloatVolumes({6}), Predicate::NotHelperObject()).GetPointer();
    }

    // Peak volumes are 4D float images sized 3, 6, 9, 12 or 15 on dimension index 3; unless
    // acceptNotAPeaks is set, nodes whose NotAPeaks property is true are excluded.
    itk::SmartPointer<mitk::NodePredicateBase> GetMaximaPredicate(bool acceptNotAPeaks)
    {
      auto predicate = mitk::NodePredicateAnd::New();
      predicate->AddPredicate(FloatVolumes({3, 6, 9, 12, 15}));
      if (!acceptNotAPeaks)
        predicate->AddPredicate(Predicate::NotProperty(PropertyKeys::NotAPeaks, true));
      predicate->AddPredicate(Predicate::NotHelperObject());
      return predicate.GetPointer();
    }

    // A mask is any node with a true binary property whose image is 3D.
    itk::SmartPointer<mitk::NodePredicateBase> IsMaskPredicate()
    {
      auto dimension = mitk::NodePredicateImageInfo::New();
      dimension->SetDimension(3);
      return mitk::NodePredicateAnd::New(Predicate::Property(mitk::PropertyKeys::Binary, true), dimension).GetPointer();
    }

    // A node counts as an ROI if it matches any of four kinds: a bounding object, a label set
    // image, a surface, or a 3D binary mask.
    itk::SmartPointer<mitk::NodePredicateBase> GetROIPredicate()
    {
      auto predicate = mitk::NodePredicateOr::New();
      predicate->AddPredicate(Predicate::IsBoundingObjectPredicate());
      predicate->AddPredicate(mitk::NodePredicateDataType::New("LabelSetImage"));
      predicate->AddPredicate(mitk::NodePredicateDataType::New("Surface"));
      predicate->AddPredicate(IsMaskPredicate());
      return predicate.GetPointer();
    }

    itk::SmartPointer<mitk::NodePredicateBase> GetTractPredicate()
    {
      return mitk::NodePredicateOr::New(mitk::NodePredicateDataType::New("FiberBundle"),
                                        mitk::NodePredicateDataType::New("FilteredFiberBundle"))
        .GetPointer();
    }

    itk::SmartPointer<mitk::NodePredicateBase> GetTractGroupPredicate()
    {
      return Predicate::Property(GroupPropertyName, TractGroupName).GetPointer();
    }

    itk::SmartPointer<mitk::NodePredicateBase> GetActiveROIPredicate()
    {
      return Predicate::Property(GroupPropertyName, ActiveROIName).GetPointer();
    }

    // IsTract builds a new predicate on every call, whereas IsTractGroup and IsActiveROI only read
    // the group property; none of them accepts a null node.
    bool IsTract(const mitk::DataNode* node) { return GetTractPredicate()->CheckNode(node); }
    bool IsTractGroup(const mitk::DataNode* node) { return GroupName(node) == TractGroupName; }
    bool IsActiveROI(const mitk::DataNode* node) { return GroupName(node) == ActiveROIName; }

    // A labels image is a 3D image of short or float scalars whose IsActuallyIntegers result has
    // fewer than 100 entries. For float images, at least one entry is also required, so an empty
    // result counts only for short images. Any other pixel type returns false.
    bool IsLabelsImage(const mitk::Image* image)
    {
      if (!image || image->GetDimension() != 3)
        return false;
      const std::string type = image->GetPixelType(0).GetTypeAsString();
      if (type == "scalar (short)")
      {
        itk::Image<short, 3>::Pointer itkImage;
        mitk::CastToItkImage(image, itkImage);
        return Geometry::IsActuallyIntegers(itkImage.GetPointer()).size() < 100;
      }
      if (type == "scalar (float)")
      {
        itk::Image<float, 3>::Pointer itkImage;
        mitk::CastToItkImage(image, itkImage);
        const auto values = Geometry::IsActuallyIntegers(itkImage.GetPointer()).size();
        return values >= 1 && values < 100;
      }
      return false;
    }
  } // namespace Fiber

  namespace Surface
  {
    // Extracts a surface from the mask at threshold 0.1 without median filtering, smoothing or
    // decimation, interpolating at the spacing of the reference image. The reference must not be
    // null.
    itk::SmartPointer<mitk::Surface> ImageToSurface(const mitk::Image* reference, const mitk::Image* mask)
    {
      auto filter = mitk::ManualSegmentationToSurfaceFilter::New();
      filter->SetInput(mask);
      filter->SetThreshold(0.1);
      filter->SetMedianFilter3D(false);
      filter->SetUseGaussianImageSmooth(false);
      filter->SetSmooth(false);
      filter->SetDecimate(false);
      const auto spacing = reference->GetGeometry(0)->GetSpacing();
      filter->SetInterpolation(spacing[0], spacing[1], spacing[2]);
      filter->Update();
      itk::SmartPointer<mitk::Surface> surface = filter->GetOutput();
      // Vertices and lines are replaced by empty arrays, so only polygons are left in the surface.
      if (vtkPolyData* polyData = surface->GetVtkPolyData(0))
      {
        polyData->SetVerts(vtkSmartPointer<vtkCellArray>::New());
        polyData->SetLines(vtkSmartPointer<vtkCellArray>::New());
      }
      return surface;
    }

    // Rasterises the surface into a binary image that has the reference image's geometry, with 0
    // as the background and a tolerance of 0.1.
    itk::SmartPointer<mitk::Image> SurfaceToImage(const mitk::Image* reference, const mitk::Surface* surface)
    {
      auto filter = mitk::SurfaceToImageFilter::New();
      filter->SetBackgroundValue(0);
      filter->SetMakeOutputBinary(true);
      filter->SetImage(reference);
      filter->SetInput(surface);
      filter->SetTolerance(0.1);
      filter->Update();
      return filter->GetOutput();
    }
  } // namespace Surface
} // namespace Orvek
