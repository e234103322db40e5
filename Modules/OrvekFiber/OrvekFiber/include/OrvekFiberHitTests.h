#pragma once
// Which fibers of a dataset a region selects: the selection-object test and the surface and
// mask test, and the cached result of a region on a dataset.

#include "OrvekFiberIdSet.h"

#include <FiberIndexKernels.h>

#include <itkIntTypes.h>

#include <QFuture>
#include <QSet>

#include <vtkSmartPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

class vtkAbstractCellLocator;
class vtkGenericCell;
class vtkIdTypeArray;
class vtkOBBTree;
class vtkOctreePointLocator;
class vtkPolyData;

namespace mitk
{
  class BaseData;
  class BaseGeometry;
  class BoundingObject;
  class FiberBundle;
  class Image;
  class Surface;
}

namespace Orvek
{
  namespace Fiber
  {
    // How a line of a tract group selects fibers with its region.
    enum SelectionMode : std::int32_t
    {
      ANY_PART = 0,   // "Any part": any | first | last
      EITHER_END = 1, // "Either end": first | last
      BOTH_END = 2,   // "Both end": first & last
      NO_END = 3      // "No end": any - first - last
    };

    // The three raw sets of a hit test: fibers with a point inside (widened by the crossing test
    // where it runs), fibers whose first point is inside, fibers whose last point is inside.
    struct SelectedByROIFiberIndexes
    {
      FiberIdSet any;
      FiberIdSet first;
      FiberIdSet last;

      // Empties the three sets for a bundle of numFibers fibers.
      void Reset(std::size_t numFibers);
      // Records an inside point of a fiber given its first and last point ids.
      void RecordInsidePoint(long long fiber, long long point, long long firstPoint, long long lastPoint)
      {
        any.Insert(fiber);
        if (point == firstPoint)
        {
          first.Insert(fiber);
          if (point == lastPoint)
            last.Insert(fiber);
        }
        else if (point == lastPoint)
          last.Insert(fiber);
      }
    };

    // The cached result of one region on one dataset: one set per selection mode and the
    // region's modification time when it was computed (0: never).
    class Result
    {
    public:
      Result() = default;
      explicit Result(const SelectedByROIFiberIndexes& selected) { Assign(selected); }

      // The four mode sets from the three raw sets; the stamp is left alone.
      void Assign(const SelectedByROIFiberIndexes& selected);
      // The region's modification time is not later than the stamp.
      bool IsUpToDate(const mitk::BaseData* region) const;
      // As above, and for a precise request the result was computed precisely (a result of the
      // fast drag test is stale for the exact test on release).
      bool IsUpToDate(const mitk::BaseData* region, bool precise) const
      {
        return IsUpToDate(region) && (m_Precise || !precise);
      }
      // A copy of the set of a mode; a mode above 3 throws
      // "Invalid SelectionMode for OutputFiberIndexes".
      FiberIdSet GetSelectedIndexes(SelectionMode mode) const;
      // The set of a mode without a copy; same error as above.
      const FiberIdSet& Selected(SelectionMode mode) const;

      FiberIdSet m_Sets[4];
      itk::ModifiedTimeType m_Stamp = 0;
      bool m_Precise = false; // computed with the crossing test (always true for surfaces and masks)
    };

    // A dataset's point octree with, for every point, the first cell that holds it, and for
    // every fiber its first and last point ids (NoFiber for a fiber without points).
    struct FiberOctree
    {
      vtkSmartPointer<vtkOctreePointLocator> locator;
      vtkSmartPointer<vtkPolyData> polyData; // shares the bundle's points and lines
      std::vector<std::uint32_t> pointFiber;
      std::vector<std::uint32_t> fiberEnds; // 2 per fiber

      std::size_t NumberOfFibers() const { return fiberEnds.size() / 2; }
    };
    using FiberOctreePointer = std::shared_ptr<const FiberOctree>;

    // Builds the octree of a poly data that no other thread changes meanwhile: the caller hands
    // a private shallow copy whose bounds are already computed.
    FiberOctreePointer BuildFiberOctree(vtkSmartPointer<vtkPolyData> polyData);

    // What the hit tests read of a dataset: its subset, its octree (built in the background) and
    // half of its longest segment.
    struct DatasetFilteringData
    {
      FiberIdSet m_Subset;
      mutable QFuture<FiberOctreePointer> m_Octree; // waiting is not a change
      double m_HalfLongestSegment = 0;

      // Blocks until the octree is built; null when none was started.
      const FiberOctree* WaitForOctree() const;
    };

    // Whether one of the two segments of a fiber adjacent to a point crosses the locator's
    // surface. With bounds (xmin, xmax, ymin, ymax, zmin, zmax of the surface, padded), segments
    // that miss that box are rejected without a locator query.
    bool IntersectionExists(long long fiber, vtkPolyData* polyData, long long pointId, vtkAbstractCellLocator* locator,
                            vtkGenericCell* cell, const double* bounds = nullptr);
    // Whether segment p0-p1 crosses the locator's surface (tolerance 0).
    bool IsIntersected(vtkAbstractCellLocator* locator, double* p0, double* p1, vtkGenericCell* cell);
    // The selection object's surface in world coordinates.
    vtkSmartPointer<vtkPolyData> CorrectSelectionBoxPolyData(const mitk::BoundingObject* object);
    // The length of the longest segment of the poly data (0 without points).
    double ComputeSegmentProperties(vtkPolyData* polyData);

    // The test of selection objects: points inside the object, and with precision the fibers
    // whose segments cross its surface between two outside points.
    class SOFiltering
    {
    public:
      SOFiltering();
      ~SOFiltering();

      // Replaces the result's sets when the region is a selection object; anything else (null
      // included) leaves it unchanged. The caller stamps the result.
      void Update(const DatasetFilteringData& data, const mitk::BaseData* region, Result& result, bool precise);
      Result Filter(const DatasetFilteringData& data, const mitk::BoundingObject* object, bool precise) const;
      // Filter into an existing result (no allocation when its sets already have the size).
      void Filter(const DatasetFilteringData& data, const mitk::BoundingObject* object, bool precise,
                  Result& result) const;
      // Fibers with a point inside the object or a segment crossing it (the crossing margin is
      // half the longest segment of the octree's poly data, computed afresh).
      FiberIdSet FibersTouchingTheBox(const FiberOctree& octree, const mitk::BoundingObject* object) const;
      // Candidate point ids: the octree's points in the object's world bounds grown by margin.
      vtkSmartPointer<vtkIdTypeArray> GetIdsFromBounds(vtkOctreePointLocator* octree, const mitk::BoundingObject* object,
                                                       double margin) const;
      // The point test over candidate ids.
      SelectedByROIFiberIndexes FibersWithPointsInBox(const FiberOctree& octree, const mitk::BoundingObject* object,
                                                      vtkIdTypeArray* candidates) const;
      // Adds the fibers crossing the object's surface near the candidates of the margin.
      void EnhanceWithLineBasedResults(const FiberOctree& octree, const mitk::BoundingObject* object, double margin,
                                       FiberIdSet& set) const;
      void DetectIntersectionsWithBox(FiberIdSet& set, const FiberOctree& octree, vtkIdTypeArray* candidates,
                                      vtkOBBTree* tree, const double* bounds) const;

    private:
      void PointTest(const FiberOctree& octree, const mitk::BoundingObject* object, vtkIdTypeArray* candidates,
                     SelectedByROIFiberIndexes& out) const;
      void FindCandidates(vtkOctreePointLocator* octree, const mitk::BoundingObject* object, double margin,
                          vtkIdTypeArray* out) const;

      vtkSmartPointer<vtkIdTypeArray> m_Candidates;   // reused between calls
      mutable SelectedByROIFiberIndexes m_Scratch; // reused between calls
    };

    // The test of surfaces (not selection objects) and binary masks, on a voxel grid: points in
    // inside voxels, and fibers with points in a border band that cross the surface.
    class SurfaceFiltering
    {
    public:
      SurfaceFiltering();

      void SetAnat(const mitk::Image* anatomy) { m_Anat = anatomy; }
      const mitk::Image* GetAnat() const { return m_Anat; }

      // Replaces the result's sets when the region is an image or a surface that is not a
      // selection object; anything else leaves it unchanged. A surface needs the anatomy (its
      // grid); without one the result is left unchanged.
      void Update(const mitk::FiberBundle* bundle, const DatasetFilteringData& data, const mitk::BaseData* region,
                  Result& result);
      // Interior and border voxel keys of a grid image; true when its eight corner voxels are
      // all set.
      bool PrepareSurface(const DatasetFilteringData& data, const mitk::Image* grid, QSet<unsigned int>& interior,
                          QSet<unsigned int>& border) const;
      SelectedByROIFiberIndexes FibersWithPointsInSurface(const FiberOctree& octree, vtkIdTypeArray* candidates,
                                                          const QSet<unsigned int>& interior,
                                                          mitk::BaseGeometry* geometry) const;
      void DetectIntersectionsWithSurface(const FiberOctree& octree, SelectedByROIFiberIndexes& selected,
                                          vtkIdTypeArray* candidates, const mitk::Surface* surface,
                                          const QSet<unsigned int>& border, mitk::BaseGeometry* geometry) const;

      // The key of the voxel of a world point, false when the voxel lies outside the grid.
      bool VoxelKey(mitk::BaseGeometry* geometry, const double point[3], unsigned int& key) const;

    private:
      const mitk::Image* m_Anat = nullptr;
      std::uint64_t m_GridSize[3] = {0, 0, 0};
    };
  } // namespace Fiber
} // namespace Orvek
