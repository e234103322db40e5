#pragma once
// Which fibers of a dataset a region selects: the selection-object test and the surface and
// mask test, and the cached result of a region on a dataset.

#include "OrvekFiberIdSet.h"
#include "OrvekWorkTeam.h"

#include <FiberIndexKernels.h>

#include <itkIntTypes.h>

#include <QFuture>
#include <QSet>

#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class vtkAbstractCellLocator;
class vtkGenericCell;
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
      // Adds the members of the other's sets to these.
      SelectedByROIFiberIndexes& operator|=(const SelectedByROIFiberIndexes& other);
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

    // The points of a dataset sorted into a uniform grid of cells, for region queries that
    // stream memory: per point (in cell order, point-id order within a cell) its fiber with end
    // flags, its id and a copy of its coordinates; per cell the runs of consecutive points of one
    // fiber. The fiber of a point is the first cell (fiber) that holds it; points of no fiber are
    // left out. The coordinates keep the type of the poly data's points, so tests on them give
    // the same answers as tests on the points themselves. When the ids of every fiber are
    // consecutive (the layout of fiber poly data), a point's id is kept as its place in its fiber:
    // in one byte when no fiber has more than 256 points, in two up to 65536 points.
    struct FiberPointGrid
    {
      static constexpr std::uint32_t FirstBit = 1u << 31; // the fiber's first point (run: holds it)
      static constexpr std::uint32_t LastBit = 1u << 30;  // the fiber's last point
      static constexpr std::uint32_t FiberMask = LastBit - 1;

      vtkSmartPointer<vtkPolyData> polyData;  // shares the bundle's points and lines
      std::size_t numFibers = 0;
      double origin[3] = {0, 0, 0};
      double cellSize = 1;
      double inverseCellSize = 1;
      std::int64_t dims[3] = {0, 0, 0};
      std::vector<std::uint32_t> cellStart;   // per cell + 1, into entries
      std::vector<std::uint32_t> entries;     // fiber | FirstBit | LastBit
      std::vector<std::uint32_t> pointIds;    // per entry, when places are not kept
      std::vector<std::uint8_t> places8;      // per entry: the point's place in its fiber
      std::vector<std::uint16_t> places16;    // the same for fibers of up to 65536 points
      std::vector<std::uint32_t> fiberFirst;  // with places: per fiber its first point id
      std::vector<float> coords;              // 3 per entry, for float points
      std::vector<double> doubleCoords;       // 3 per entry, for double points
      std::vector<std::uint32_t> runStart;    // per cell + 1, into runs
      std::vector<std::uint32_t> runs;        // fiber | FirstBit | LastBit of a run

      // Segments of a fiber's consecutive points. Those shorter than shortSegment are found from
      // their points: a segment that crosses a surface has a point within half its length of
      // the crossing. The longer ones (few, by the choice of shortSegment) are listed apart with
      // their bounds, so that one long segment does not widen every search.
      struct LongSegment
      {
        std::uint32_t fiber;
        double from[3], to[3]; // its points, in the fiber's order
      };
      double shortSegment = 0;
      std::vector<LongSegment> longSegments;

      std::size_t NumberOfFibers() const { return numFibers; }
      std::size_t NumberOfCells() const { return cellStart.size() - 1; }
      // The point id of an entry.
      std::uint32_t PointId(std::uint32_t e) const
      {
        if (!places8.empty())
          return fiberFirst[entries[e] & FiberMask] + places8[e];
        if (!places16.empty())
          return fiberFirst[entries[e] & FiberMask] + places16[e];
        return pointIds[e];
      }
      // The place of entry e's point in its fiber when places are kept (fibers of consecutive
      // ids, so the place is the only one holding that id); -1 otherwise.
      long long Place(std::uint32_t e) const
      {
        if (!places8.empty())
          return places8[e];
        if (!places16.empty())
          return places16[e];
        return -1;
      }
      // Bytes held by the arrays (the poly data not counted).
      std::size_t MemoryBytes() const
      {
        return sizeof(std::uint32_t) * (cellStart.capacity() + entries.capacity() + pointIds.capacity() +
                                        fiberFirst.capacity() + runStart.capacity() + runs.capacity()) +
               places8.capacity() + sizeof(std::uint16_t) * places16.capacity() + sizeof(float) * coords.capacity() +
               sizeof(double) * doubleCoords.capacity() + sizeof(LongSegment) * longSegments.capacity();
      }
      // How far beyond a surface's bounds the points of the short segments that may cross it lie.
      double ShortSegmentMargin() const
      {
        double scale = 1;
        for (int k = 0; k < 3; ++k)
          scale += std::abs(origin[k]) + cellSize * static_cast<double>(dims[k]);
        return 0.5 * shortSegment * (1 + 1e-9) + 1e-9 * scale;
      }
      // Calls body(xyz) with the typed coordinate copy (const float* or const double*).
      template <typename Body>
      decltype(auto) WithCoords(Body&& body) const
      {
        if (!doubleCoords.empty())
          return body(static_cast<const double*>(doubleCoords.data()));
        return body(static_cast<const float*>(coords.data()));
      }
      // The cell of a world coordinate on one axis, not clamped, as a whole number. Points and
      // query boxes both go through it, so a point in a box always lies in a cell that the box
      // overlaps.
      double CellCoordinate(int axis, double v) const { return std::floor((v - origin[axis]) * inverseCellSize); }
      // The same as an integer, for coordinates of finite boxes.
      std::int64_t CellIndex(int axis, double v) const { return static_cast<std::int64_t>(CellCoordinate(axis, v)); }
      // The cell of a point (clamped into the grid) as a linear index. The coordinate is clamped
      // before it becomes an integer: a point at infinity, or not a number, goes to an end cell.
      template <typename T>
      std::size_t CellOf(const T* p) const
      {
        std::int64_t c[3];
        for (int k = 0; k < 3; ++k)
        {
          const double cell = CellCoordinate(k, static_cast<double>(p[k]));
          const auto last = static_cast<double>(dims[k] - 1);
          c[k] = cell >= 0 ? static_cast<std::int64_t>(std::min(cell, last)) : 0;
        }
        return static_cast<std::size_t>(c[0] + dims[0] * (c[1] + dims[1] * c[2]));
      }
      // Calls f(cell, cellBox) for every cell that overlaps the box (xmin, xmax, ymin, ...). The
      // cell box is grown by a hair, so that it holds every point sorted into the cell.
      template <typename F>
      void ForEachCell(const double box[6], F&& f) const
      {
        std::int64_t lo[3], hi[3];
        for (int k = 0; k < 3; ++k)
        {
          if (dims[k] == 0 || !(box[2 * k] <= box[2 * k + 1]))
            return;
          lo[k] = std::max<std::int64_t>(0, CellIndex(k, box[2 * k]));
          hi[k] = std::min<std::int64_t>(dims[k] - 1, CellIndex(k, box[2 * k + 1]));
          if (lo[k] > hi[k])
            return;
        }
        double pad[3];
        for (int k = 0; k < 3; ++k)
          pad[k] = 1e-9 * (std::abs(origin[k]) + cellSize * static_cast<double>(dims[k]));
        double cellBox[6];
        for (std::int64_t z = lo[2]; z <= hi[2]; ++z)
          for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
            for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
            {
              const std::int64_t c[3] = {x, y, z};
              for (int k = 0; k < 3; ++k)
              {
                cellBox[2 * k] = origin[k] + cellSize * static_cast<double>(c[k]) - pad[k];
                cellBox[2 * k + 1] = origin[k] + cellSize * static_cast<double>(c[k] + 1) + pad[k];
              }
              f(static_cast<std::size_t>(x + dims[0] * (y + dims[1] * z)), static_cast<const double*>(cellBox));
            }
      }
      // Calls f(entry, point) for every entry of a cell whose point lies in the box (bounds
      // included); xyz is the typed coordinate copy (see WithCoords).
      template <typename T, typename F>
      void ForEachEntryOfCellInBox(const T* xyz, std::size_t cell, const double box[6], F&& f) const
      {
        for (std::uint32_t e = cellStart[cell], end = cellStart[cell + 1]; e < end; ++e)
        {
          const T* q = xyz + 3 * static_cast<std::size_t>(e);
          const double p[3] = {static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2])};
          if (p[0] >= box[0] && p[0] <= box[1] && p[1] >= box[2] && p[1] <= box[3] && p[2] >= box[4] && p[2] <= box[5])
            f(e, static_cast<const double*>(p));
        }
      }
      // Calls f(entry, point) for every entry whose point lies in the box (bounds included).
      template <typename F>
      void ForEachEntryInBox(const double box[6], F&& f) const
      {
        WithCoords([&](const auto* xyz) {
          ForEachCell(box, [&](std::size_t cell, const double*) { ForEachEntryOfCellInBox(xyz, cell, box, f); });
        });
      }
    };
    using FiberPointGridPointer = std::shared_ptr<const FiberPointGrid>;

    // Records an inside point (or run) given its grid word: its fiber joins any, and first or
    // last when the point is that end of its fiber.
    inline void RecordInside(SelectedByROIFiberIndexes& selected, std::uint32_t word)
    {
      const std::uint32_t fiber = word & FiberPointGrid::FiberMask;
      selected.any.Insert(fiber);
      if (word & FiberPointGrid::FirstBit)
        selected.first.Insert(fiber);
      if (word & FiberPointGrid::LastBit)
        selected.last.Insert(fiber);
    }

    // Builds the grid of a poly data that no other thread changes meanwhile: the caller hands a
    // private shallow copy. The cells cover the finite coordinates of the points.
    FiberPointGridPointer BuildFiberPointGrid(vtkSmartPointer<vtkPolyData> polyData);

    // What the hit tests read of a dataset: its subset, its octree (built in the background) and
    // half of its longest segment (the surface test's band).
    struct DatasetFilteringData
    {
      FiberIdSet m_Subset;
      mutable QFuture<FiberPointGridPointer> m_Octree; // the point grid; waiting is not a change
      double m_HalfLongestSegment = 0;

      // Blocks until the point grid is built; null when none was started.
      const FiberPointGrid* WaitForOctree() const;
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
      // Replaces the result's sets when the region is a selection object; anything else (null
      // included) leaves it unchanged. The caller stamps the result.
      void Update(const DatasetFilteringData& data, const mitk::BaseData* region, Result& result, bool precise);
      Result Filter(const DatasetFilteringData& data, const mitk::BoundingObject* object, bool precise) const;
      // Filter into an existing result (no allocation when its sets already have the size).
      void Filter(const DatasetFilteringData& data, const mitk::BoundingObject* object, bool precise,
                  Result& result) const;
      // Fibers with a point inside the object or a segment crossing it.
      FiberIdSet FibersTouchingTheBox(const FiberPointGrid& grid, const mitk::BoundingObject* object) const;
      // The point test over the points in the object's world bounds. Cells whose eight corners
      // are inside the (convex) object are taken whole, without a test per point.
      void FibersWithPointsInBox(const FiberPointGrid& grid, const mitk::BoundingObject* object,
                                 SelectedByROIFiberIndexes& out) const;
      // Adds the fibers with a segment that crosses the object's surface: the segments next to
      // the points near its bounds (within the grid's ShortSegmentMargin) and the grid's long
      // segments that reach its bounds.
      void EnhanceWithLineBasedResults(const FiberPointGrid& grid, const mitk::BoundingObject* object,
                                       FiberIdSet& set) const;

    private:
      mutable SelectedByROIFiberIndexes m_Scratch; // reused between calls
      mutable std::vector<std::size_t> m_PartlyCovered; // grid cells the object covers in part
      // Per team slot: what its share of the point test selected, merged once at the end (no
      // set written by two threads), and whether it took part in the current call.
      mutable std::vector<SelectedByROIFiberIndexes> m_SlotSelected;
      mutable std::vector<char> m_SlotUsed;
      // The crossing test likewise: grid cells that meet its box, per slot a cell of the
      // surface and the fibers found crossing.
      mutable std::vector<std::size_t> m_BoxCells;
      mutable std::vector<const FiberPointGrid::LongSegment*> m_LongCandidates;
      mutable std::vector<vtkSmartPointer<vtkGenericCell>> m_SlotCells;
      mutable std::vector<FiberIdSet> m_SlotCrossing;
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
      // The point test over the points in the box.
      SelectedByROIFiberIndexes FibersWithPointsInSurface(const FiberPointGrid& grid, const double box[6],
                                                          const QSet<unsigned int>& interior,
                                                          mitk::BaseGeometry* geometry) const;
      // Adds to any the fibers with a point of the box in the border band whose segments cross
      // the surface.
      void DetectIntersectionsWithSurface(const FiberPointGrid& grid, SelectedByROIFiberIndexes& selected,
                                          const double box[6], const mitk::Surface* surface,
                                          const QSet<unsigned int>& border, mitk::BaseGeometry* geometry) const;

      // The key of the voxel of a world point, false when the voxel lies outside the grid.
      bool VoxelKey(mitk::BaseGeometry* geometry, const double point[3], unsigned int& key) const;

    private:
      const mitk::Image* m_Anat = nullptr;
      std::uint64_t m_GridSize[3] = {0, 0, 0};
    };
  } // namespace Fiber
} // namespace Orvek
