/*
 * Selects the fibers of a bundle that lie inside, or cross, a mask image or a surface. The region
 * is turned into a voxel grid plus a surface, and PrepareSurface splits the grid into interior
 * voxels and a dilated border band. Update then makes two passes over the bundle's point grid. The
 * first records fibers with a point in an interior voxel. The second tests each fiber not yet
 * selected that has a point in the border band against the surface. VoxelKey relies on m_GridSize,
 * which Update sets before either pass.
 */
#include "OrvekFiberHitTests.h"
#include "OrvekFiberPredicates.h"

#include <OrvekVoxelHelpers.h>

#include <mitkBoundingObject.h>
#include <mitkFiberBundle.h>
#include <mitkImage.h>
#include <mitkImageCast.h>
#include <mitkSurface.h>

#include <itkBinaryDilateImageFilter.h>
#include <itkBinaryThresholdImageFilter.h>
#include <itkFlatStructuringElement.h>
#include <itkImage.h>

#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      using FloatImage = itk::Image<float, 3>;

      // World box (xmin, xmax, ...) spanned by the eight corners of a geometry.
      void WorldBox(const mitk::BaseGeometry* geometry, double box[6])
      {
        // Starting from the extreme values lets the first corner replace every bound.
        box[0] = box[2] = box[4] = std::numeric_limits<double>::max();
        box[1] = box[3] = box[5] = std::numeric_limits<double>::lowest();
        for (int c = 0; c < 8; ++c)
        {
          const mitk::Point3D p = geometry->GetCornerPoint(c);
          for (int k = 0; k < 3; ++k)
          {
            box[2 * k] = std::min(box[2 * k], p[k]);
            box[2 * k + 1] = std::max(box[2 * k + 1], p[k]);
          }
        }
      }

      // The box spanned by corner points 0 and 7 of a geometry.
      void CornerBox(const mitk::BaseGeometry* geometry, double box[6])
      {
        // Only corners 0 and 7 are read, not all eight as in WorldBox.
        const mitk::Point3D a = geometry->GetCornerPoint(0), b = geometry->GetCornerPoint(7);
        for (int k = 0; k < 3; ++k)
        {
          box[2 * k] = std::min(a[k], b[k]);
          box[2 * k + 1] = std::max(a[k], b[k]);
        }
      }

    } // namespace

    SurfaceFiltering::SurfaceFiltering() = default;

    bool SurfaceFiltering::VoxelKey(mitk::BaseGeometry* geometry, const double point[3], unsigned int& key) const
    {
      mitk::Point3D world, index;
      world[0] = point[0];
      world[1] = point[1];
      world[2] = point[2];
      geometry->WorldToIndex(world, index);
      std::uint64_t v[3];
      for (int k = 0; k < 3; ++k)
      {
        // Rounds to the nearest voxel centre; the test below, written as !(rounded >= 0), also
        // rejects a NaN index.
        const double rounded = std::floor(index[k] + 0.5);
        // Points outside the grid are in no voxel (their key would alias another voxel's).
        if (!(rounded >= 0) || rounded >= static_cast<double>(m_GridSize[k]))
          return false;
        v[k] = static_cast<std::uint64_t>(rounded);
      }
      // The linear key is x + nx*(y + ny*z); for example, in a 10×10×10 grid, index (2,3,4) gives
      // 2 + 10*(3 + 10*4) = 432.
      key = static_cast<unsigned int>(v[0] + m_GridSize[0] * (v[1] + m_GridSize[1] * v[2]));
      return true;
    }

    void SurfaceFiltering::Update(const mitk::FiberBundle* bundle, const DatasetFilteringData& data,
                                  const mitk::BaseData* region, Result& result)
    {
      // Bounding objects are not handled here, and a null bundle or region leaves the result
      // unchanged.
      if (!bundle || !region || dynamic_cast<const mitk::BoundingObject*>(region))
        return;
      const auto* mask = dynamic_cast<const mitk::Image*>(region);
      const auto* plainSurface = dynamic_cast<const mitk::Surface*>(region);
      // Any other kind of region is ignored.
      if (!mask && !plainSurface)
        return;

      itk::SmartPointer<const mitk::Image> grid;
      itk::SmartPointer<const mitk::Surface> surface;
      if (mask)
      {
        // A mask without an anatomy is rasterised on its own grid.
        grid = mask;
        // The surface used for the crossing test is built from the mask, on the anatomy when one
        // is set.
        surface = Surface::ImageToSurface(m_Anat ? m_Anat : mask, mask).GetPointer();
      }
      else
      {
        // A plain surface can only be rasterised onto an anatomy, so without one nothing is
        // computed.
        if (!m_Anat)
          return;
        grid = Surface::SurfaceToImage(m_Anat, plainSurface).GetPointer();
        surface = plainSurface;
      }
      mitk::BaseGeometry* geometry = grid->GetGeometry(0);
      // Keys and corner reads use three axes, so a grid with fewer dimensions is rejected.
      if (!geometry || grid->GetDimension() < 3)
        return;
      for (unsigned int k = 0; k < 3; ++k)
        m_GridSize[k] = grid->GetDimension(static_cast<int>(k));

      QSet<unsigned int> interior, border;
      // nearlyFull reports whether all eight grid corners are set.
      const bool nearlyFull = PrepareSurface(data, grid, interior, border);

      double box1[6], box2[6];
      WorldBox(surface->GetGeometry(0), box1);
      for (int k = 0; k < 6; ++k)
        box2[k] = box1[k] + (k % 2 ? data.m_HalfLongestSegment : -data.m_HalfLongestSegment);
      if (nearlyFull)
      {
        std::cout << "Mask almost fills the anatomy. You should reverse your mask.\n\n";
        // When the mask fills nearly the whole grid, both passes search the grid's own corner box
        // instead.
        CornerBox(geometry, box1);
        std::copy(box1, box1 + 6, box2);
      }

      // Blocks until the point grid is built; without a grid the result is left untouched.
      const FiberPointGrid* points = data.WaitForOctree();
      if (!points)
        return;
      SelectedByROIFiberIndexes selected = FibersWithPointsInSurface(*points, box1, interior, geometry);
      DetectIntersectionsWithSurface(*points, selected, box2, surface, border, geometry);
      // The result is assigned only here, after both passes.
      result.Assign(selected);
    }

    bool SurfaceFiltering::PrepareSurface(const DatasetFilteringData& data, const mitk::Image* grid,
                                          QSet<unsigned int>& interior, QSet<unsigned int>& border) const
    {
      FloatImage::Pointer image;
      mitk::CastToItkImage(grid, image);
      const auto size = image->GetLargestPossibleRegion().GetSize();

      // nearlyFull stays true only while each corner voxel read is non-zero; the loop stops at the
      // first zero.
      bool nearlyFull = true;
      for (int c = 0; c < 8 && nearlyFull; ++c)
      {
        FloatImage::IndexType index;
        for (unsigned int k = 0; k < 3; ++k)
          index[k] = (c >> k) & 1 ? static_cast<itk::IndexValueType>(size[k]) - 1 : 0;
        const float v = image->GetPixel(index);
        nearlyFull = v != 0; // a NaN counts as set
      }

      Geometry::GetNonNullIndexes(image.GetPointer(), interior);

      // A band wider than the grid covers it all: the radius never exceeds the grid's largest size.
      const double widest = static_cast<double>(std::max({size[0], size[1], size[2]}));
      // The radius is truncated from half the longest segment plus 0.5. For example, 1.2 gives 1.7
      // and radius 1, while 0.3 gives 0.8, radius 0 and no band.
      const double half = data.m_HalfLongestSegment + 0.5;
      const int radius = half >= 1 ? static_cast<int>(std::min(half, widest)) : 0;
      if (radius < 1)
        return nearlyFull; // no border band: no crossing test

      // Every voxel above zero is foreground, whatever its value.
      auto binary = itk::BinaryThresholdImageFilter<FloatImage, FloatImage>::New();
      binary->SetInput(image);
      // The lower threshold is the smallest positive normal float, so zero and negative voxels
      // fall outside.
      binary->SetLowerThreshold(std::numeric_limits<float>::min());
      binary->SetInsideValue(1.0f);
      binary->SetOutsideValue(0.0f);

      using Kernel = itk::FlatStructuringElement<3>;
      Kernel::RadiusType r;
      r.Fill(static_cast<itk::SizeValueType>(radius));
      auto dilate = itk::BinaryDilateImageFilter<FloatImage, FloatImage, Kernel>::New();
      dilate->SetInput(binary->GetOutput());
      dilate->SetKernel(Kernel::Ball(r));
      dilate->SetDilateValue(1.0f);
      // Dilating by a ball of that radius grows the foreground into the band around the region.
      dilate->Update();

      // Fills border from the dilated image together with interior.
      Geometry::GetUniqueNonNullIndexes(dilate->GetOutput(), interior, border);
      return nearlyFull;
    }

    SelectedByROIFiberIndexes SurfaceFiltering::FibersWithPointsInSurface(const FiberPointGrid& grid,
                                                                          const double box[6],
                                                                          const QSet<unsigned int>& interior,
                                                                          mitk::BaseGeometry* geometry) const
    {
      SelectedByROIFiberIndexes selected;
      // One slot per fiber in the point grid.
      selected.Reset(grid.NumberOfFibers());
      grid.ForEachEntryInBox(box, [&](std::uint32_t e, const double* p) {
        unsigned int key = 0;
        // Points outside the grid, or in a voxel that is not interior, do not count.
        if (!VoxelKey(geometry, p, key) || !interior.contains(key))
          return;
        RecordInside(selected, grid.entries[e]);
      });
      return selected;
    }

    void SurfaceFiltering::DetectIntersectionsWithSurface(const FiberPointGrid& grid,
                                                          SelectedByROIFiberIndexes& selected, const double box[6],
                                                          const mitk::Surface* surface,
                                                          const QSet<unsigned int>& border,
                                                          mitk::BaseGeometry* geometry) const
    {
      // With no border band or no poly data there is no crossing test, and selected keeps only the
      // interior pass.
      if (border.isEmpty() || !surface->GetVtkPolyData(0))
        return;
      // The locator is built once over the surface and reused for every point, as is the generic
      // cell.
      auto locator = vtkSmartPointer<vtkCellLocator>::New();
      locator->SetDataSet(surface->GetVtkPolyData(0));
      locator->BuildLocator();
      auto cell = vtkSmartPointer<vtkGenericCell>::New();
      grid.ForEachEntryInBox(box, [&](std::uint32_t e, const double* p) {
        // Entries hold more than the fiber id; the mask keeps only the id.
        const std::uint32_t fiber = grid.entries[e] & FiberPointGrid::FiberMask;
        // Fibers already selected, by the interior pass or an earlier crossing, are skipped.
        if (selected.any.Contains(fiber))
          return;
        unsigned int key = 0;
        // The cheap tests run first, so the intersection search runs only for points in a border
        // voxel.
        if (VoxelKey(geometry, p, key) && border.contains(key) &&
            IntersectionExists(fiber, grid.polyData, grid.PointId(e), locator, cell))
          selected.any.Insert(fiber);
      });
    }
  } // namespace Fiber
} // namespace Orvek
