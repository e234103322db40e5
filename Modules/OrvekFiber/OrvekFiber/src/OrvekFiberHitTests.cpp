/*
 * Selects fibers whose points or segments meet a selection object. BuildFiberPointGrid sorts each
 * point that belongs to a fiber into a uniform grid, keeping per cell a fiber word with end flags,
 * the point id and float coordinates, plus runs that merge a fiber's consecutive entries in a
 * cell. SOFiltering::Filter takes that grid from DatasetFilteringData and records fibers with
 * points inside the object into any, first and last sets. When precise, it also adds fibers whose
 * segments cross the object's surface, and Result::Assign turns the three sets into the four
 * selection modes. Without a built grid the result keeps its previous sets.
 */
#include "OrvekFiberHitTests.h"
#include "OrvekWorkTeam.h"

#include <mitkBaseGeometry.h>
#include <mitkBoundingObject.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericCell.h>
#include <vtkLinearTransform.h>
#include <vtkOBBTree.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <limits>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      // Whether segment a-b can touch the box (xmin, xmax, ymin, ymax, zmin, zmax): a slab test.
      bool SegmentMayTouchBox(const double a[3], const double b[3], const double* box)
      {
        // The segment is a + t(b - a) with t in [0, 1]; each axis narrows [t0, t1] to where the
        // segment lies inside that slab, and an empty interval means no contact. Example: a =
        // (0,0,0), b = (2,0,0) and x in [1,3] give u = 0.5, v = 1.5, so t0 = 0.5 and t1 = 1.
        double t0 = 0, t1 = 1;
        for (int k = 0; k < 3; ++k)
        {
          const double d = b[k] - a[k];
          const double lo = box[2 * k], hi = box[2 * k + 1];
          // A segment parallel to this slab lies inside it for all t or for none, so only the
          // start point needs checking.
          if (d == 0)
          {
            if (a[k] < lo || a[k] > hi)
              return false;
            continue;
          }
          double u = (lo - a[k]) / d, v = (hi - a[k]) / d;
          // With a negative d the far plane is met first, so the two parameters are ordered before
          // narrowing.
          if (u > v)
            std::swap(u, v);
          t0 = std::max(t0, u);
          t1 = std::min(t1, v);
          if (t0 > t1)
            return false;
        }
        return true;
      }

      void GetPoint(vtkPoints* points, long long id, double p[3]) { points->GetPoint(id, p); }

      // World bounds of a selection object's surface: its points through the geometry of time
      // step 0, the same points that CorrectSelectionBoxPolyData gives, without building them.
      bool SelectionObjectBounds(const mitk::BoundingObject* object, double margin, double bounds[6])
      {
        // Returns false with bounds unset when the object has no geometry, no surface or no
        // points, and callers then skip their whole test.
        const mitk::BaseGeometry* geometry = object->GetGeometry(0);
        vtkPolyData* surface = object->GetVtkPolyData(0);
        if (!geometry || !surface || surface->GetNumberOfPoints() == 0)
          return false;
        vtkLinearTransform* transform = geometry->GetVtkTransform();
        // Starting from the extreme values lets the first transformed point set both ends of every
        // axis.
        bounds[0] = bounds[2] = bounds[4] = std::numeric_limits<double>::max();
        bounds[1] = bounds[3] = bounds[5] = std::numeric_limits<double>::lowest();
        vtkPoints* points = surface->GetPoints();
        for (vtkIdType i = 0, n = points->GetNumberOfPoints(); i < n; ++i)
        {
          double p[3], w[3];
          points->GetPoint(i, p);
          transform->TransformPoint(p, w);
          for (int k = 0; k < 3; ++k)
          {
            bounds[2 * k] = std::min(bounds[2 * k], w[k]);
            bounds[2 * k + 1] = std::max(bounds[2 * k + 1], w[k]);
          }
        }
        // The margin grows every side by the same amount; a margin of 0 gives the tight bounds.
        for (int k = 0; k < 3; ++k)
        {
          bounds[2 * k] -= margin;
          bounds[2 * k + 1] += margin;
        }
        return true;
      }

      // Points of partly covered grid cells worth a parallel point test, and cells per item of it.
      constexpr std::size_t ParallelPointTest = 1 << 16;
      constexpr std::size_t CellsPerBlock = 8;

      // Bit k of c chooses the low (0) or high (1) side on axis k, so c from 0 to 7 covers the
      // eight corners; c = 5, binary 101, gives (xmax, ymin, zmax).
      mitk::Point3D CellCorner(const double* box, int c)
      {
        mitk::Point3D p;
        for (int k = 0; k < 3; ++k)
          p[k] = box[2 * k + ((c >> k) & 1)];
        return p;
      }

      // Bounds of a poly data grown by a small tolerance, for the segment pre-test of crossings.
      void PaddedBounds(vtkPolyData* surface, double bounds[6])
      {
        surface->GetBounds(bounds);
        double extent = 0;
        for (int k = 0; k < 3; ++k)
          extent = std::max(extent, bounds[2 * k + 1] - bounds[2 * k]);
        // The pad scales with the largest extent, and the +1 keeps it nonzero for a flat or
        // single-point surface; an extent of 100 gives a pad of about 1.01e-4.
        const double pad = 1e-6 * (extent + 1.0);
        for (int k = 0; k < 3; ++k)
        {
          bounds[2 * k] -= pad;
          bounds[2 * k + 1] += pad;
        }
      }
    } // namespace

    // All three sets are sized to the fiber count, so any fiber id below numFibers can be
    // recorded.
    void SelectedByROIFiberIndexes::Reset(std::size_t numFibers)
    {
      any.Reset(numFibers);
      first.Reset(numFibers);
      last.Reset(numFibers);
    }

    void Result::Assign(const SelectedByROIFiberIndexes& s)
    {
      // Any part takes fibers seen by any point, end points included; either end needs a first or
      // last point inside; both ends needs both; no end is any part without either end. A fiber
      // whose first point alone is inside lands in any part and either end only.
      FiberIdSet& anyPart = m_Sets[ANY_PART];
      anyPart = s.any;
      anyPart |= s.first;
      anyPart |= s.last;

      FiberIdSet& either = m_Sets[EITHER_END];
      either = s.first;
      either |= s.last;

      m_Sets[BOTH_END].AssignIntersection(s.first, s.last);

      FiberIdSet& noEnd = m_Sets[NO_END];
      noEnd = s.any;
      noEnd.Subtract(s.first);
      noEnd.Subtract(s.last);
    }

    // The region counts as up to date when it has not been modified after the stamp held by this
    // result.
    bool Result::IsUpToDate(const mitk::BaseData* region) const { return region->GetMTime() <= m_Stamp; }

    const FiberIdSet& Result::Selected(SelectionMode mode) const
    {
      // Four sets exist, so modes above 3 throw a string literal instead of indexing past them.
      if (static_cast<std::uint32_t>(mode) > 3)
        throw "Invalid SelectionMode for OutputFiberIndexes";
      return m_Sets[mode];
    }

    // Returns a copy, while Selected returns a reference that lives as long as this result.
    FiberIdSet Result::GetSelectedIndexes(SelectionMode mode) const { return Selected(mode); }

    FiberPointGridPointer BuildFiberPointGrid(vtkSmartPointer<vtkPolyData> polyData)
    {
      auto grid = std::make_shared<FiberPointGrid>();
      grid->polyData = polyData;
      BuildFiberEndTable(polyData, grid->fiberEnds);
      const vtkIdType numPoints = polyData ? polyData->GetNumberOfPoints() : 0;
      // A single zero offset gives an empty grid valid start tables with no cells, which is what
      // the early return for a null or pointless poly data hands back.
      grid->cellStart.assign(1, 0);
      grid->runStart.assign(1, 0);
      if (numPoints == 0)
        return grid;

      std::vector<std::uint32_t> pointFiber;
      // pointFiber maps each point id to its fiber or NoFiber; points in no fiber are left out of
      // the grid.
      BuildPointFiberTable(polyData, pointFiber);

      // About 256 points per cell over the bounds, at most 16M cells.
      double bounds[6];
      polyData->GetBounds(bounds);
      double extent[3], volume = 1;
      for (int k = 0; k < 3; ++k)
      {
        // A floor of 1e-6 keeps the volume positive for flat or single-point data.
        extent[k] = std::max(bounds[2 * k + 1] - bounds[2 * k], 1e-6);
        volume *= extent[k];
        grid->origin[k] = bounds[2 * k];
      }
      // Cell size so that evenly spread points give about 256 per cell; growing it by 1.25 keeps
      // the cell count at most 16 million. Example: a 100-unit cube with 1,000,000 points gives
      // size = cbrt(256) ≈ 6.35 and floor(100 / 6.35) + 1 = 16 cells per axis, 4096 in all.
      double size = std::cbrt(volume * 256.0 / static_cast<double>(numPoints));
      for (;;)
      {
        double cells = 1;
        for (int k = 0; k < 3; ++k)
          cells *= std::floor(extent[k] / size) + 1;
        if (cells <= 16.0e6)
          break;
        size *= 1.25;
      }
      grid->cellSize = size;
      for (int k = 0; k < 3; ++k)
        grid->dims[k] = static_cast<std::int64_t>(std::floor(extent[k] / size)) + 1;
      const std::size_t numCells = static_cast<std::size_t>(grid->dims[0] * grid->dims[1] * grid->dims[2]);

      vtkPoints* points = polyData->GetPoints();
      auto* floats = vtkFloatArray::SafeDownCast(points->GetData());
      // Float point arrays are read through their raw pointer, other types through GetPoint; both
      // give double coordinates.
      auto pointOf = [&](vtkIdType id, double p[3]) {
        if (floats)
        {
          const float* f = floats->GetPointer(3 * id);
          p[0] = f[0];
          p[1] = f[1];
          p[2] = f[2];
        }
        else
          points->GetPoint(id, p);
      };
      // Indices are clamped into the grid and linearised with x fastest: dims (16,16,16) and cell
      // (2,3,4) give 2 + 16 × (3 + 16 × 4) = 1074.
      auto cellOf = [&](const double p[3]) {
        std::int64_t c[3];
        for (int k = 0; k < 3; ++k)
          c[k] = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((p[k] - grid->origin[k]) / size)), 0,
                                          grid->dims[k] - 1);
        return static_cast<std::size_t>(c[0] + grid->dims[0] * (c[1] + grid->dims[1] * c[2]));
      };

      // Counting sort of the points of a fiber into cells, in point-id order.
      std::vector<std::uint32_t> cursor(numCells + 1, 0);
      std::size_t numEntries = 0;
      for (vtkIdType id = 0; id < numPoints; ++id)
      {
        if (pointFiber[static_cast<std::size_t>(id)] == NoFiber)
          continue;
        double p[3];
        pointOf(id, p);
        // Counts go one slot ahead so that the prefix sum below turns cursor[c] into the first
        // entry of cell c.
        ++cursor[cellOf(p) + 1];
        ++numEntries;
      }
      for (std::size_t c = 0; c < numCells; ++c)
        cursor[c + 1] += cursor[c];
      // cellStart is copied before the second pass, which advances cursor[c] while filling cell c.
      grid->cellStart = cursor;
      grid->entries.resize(numEntries);
      grid->pointIds.resize(numEntries);
      grid->coords.resize(3 * numEntries);
      for (vtkIdType id = 0; id < numPoints; ++id)
      {
        const std::uint32_t fiber = pointFiber[static_cast<std::size_t>(id)];
        if (fiber == NoFiber)
          continue;
        double p[3];
        pointOf(id, p);
        const std::size_t e = cursor[cellOf(p)]++;
        // An entry word holds the fiber id, with FirstBit or LastBit set when this point is that
        // fiber's first or last point as given by fiberEnds.
        std::uint32_t word = fiber;
        if (grid->fiberEnds[2 * fiber] == static_cast<std::uint32_t>(id))
          word |= FiberPointGrid::FirstBit;
        if (grid->fiberEnds[2 * fiber + 1] == static_cast<std::uint32_t>(id))
          word |= FiberPointGrid::LastBit;
        grid->entries[e] = word;
        grid->pointIds[e] = static_cast<std::uint32_t>(id);
        for (int k = 0; k < 3; ++k)
          grid->coords[3 * e + static_cast<std::size_t>(k)] = static_cast<float>(p[k]);
      }

      // Runs: consecutive entries of one fiber in a cell, their end flags joined.
      grid->runStart.resize(numCells + 1);
      grid->runStart[0] = 0;
      for (std::size_t c = 0; c < numCells; ++c)
      {
        std::uint32_t previous = NoFiber;
        // Entries of a cell are in point-id order, so equal fiber ids that follow each other
        // become one run; ORing words of the same fiber only adds flags and keeps the fiber bits.
        for (std::uint32_t e = grid->cellStart[c]; e < grid->cellStart[c + 1]; ++e)
        {
          const std::uint32_t word = grid->entries[e];
          const std::uint32_t fiber = word & FiberPointGrid::FiberMask;
          if (fiber != previous)
          {
            grid->runs.push_back(word);
            previous = fiber;
          }
          else
            grid->runs.back() |= word;
        }
        // runStart[c] to runStart[c + 1] indexes the runs of cell c, the same layout cellStart
        // gives for entries.
        grid->runStart[c + 1] = static_cast<std::uint32_t>(grid->runs.size());
      }
      grid->runs.shrink_to_fit();
      return grid;
    }

    const FiberPointGrid* DatasetFilteringData::WaitForOctree() const
    {
      // Null when the build was canceled or never started; callers then leave their results
      // unchanged.
      if (m_Octree.isCanceled() || !m_Octree.isStarted())
        return nullptr;
      return m_Octree.result().get();
    }

    bool IsIntersected(vtkAbstractCellLocator* locator, double* p0, double* p1, vtkGenericCell* cell)
    {
      double t = 0, x[3], pcoords[3];
      int subId = 0;
      vtkIdType cellId = -1;
      // A tolerance of 0; the hit position, parametric coordinates and cell id are discarded, and
      // only whether any cell crosses p0-p1 is returned.
      return locator->IntersectWithLine(p0, p1, 0.0, t, x, pcoords, subId, cellId, cell) != 0;
    }

    bool IntersectionExists(long long fiber, vtkPolyData* polyData, long long pointId, vtkAbstractCellLocator* locator,
                            vtkGenericCell* cell, const double* bounds)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      // The fiber id is used as the index of its line cell. d becomes the position of pointId in
      // that line, or stays -1 when the point is not on it, and then no segment is tested.
      polyData->GetLines()->GetCellAtId(fiber, n, ids);
      long long d = -1;
      for (vtkIdType i = 0; i < n; ++i)
        if (ids[i] == pointId)
        {
          d = i;
          break;
        }
      vtkPoints* points = polyData->GetPoints();
      double p[3];
      GetPoint(points, pointId, p);
      auto crosses = [&](long long other) {
        double q[3];
        GetPoint(points, ids[other], q);
        // The padded bounds reject segments that cannot reach the surface before the locator is
        // asked.
        if (bounds && !SegmentMayTouchBox(p, q, bounds))
          return false;
        // The segment always runs from the lower to the higher position along the fiber, whichever
        // of its ends is pointId.
        return other < d ? IsIntersected(locator, q, p, cell) : IsIntersected(locator, p, q, cell);
      };
      // Either neighbouring segment may cross the surface; the first crossing found ends the test.
      if (d >= 1 && crosses(d - 1))
        return true;
      if (d >= 0 && d + 1 < n)
        return crosses(d + 1);
      return false;
    }

    vtkSmartPointer<vtkPolyData> CorrectSelectionBoxPolyData(const mitk::BoundingObject* object)
    {
      auto transform = vtkSmartPointer<vtkTransform>::New();
      // The time-step-0 geometry transform is applied to the object's own poly data, giving the
      // world points whose bounds SelectionObjectBounds computes.
      transform->Concatenate(object->GetGeometry(0)->GetVtkTransform());
      auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      filter->SetInputData(object->GetVtkPolyData(0));
      filter->SetTransform(transform);
      filter->Update();
      return filter->GetOutput();
    }

    // Only the longest segment length is returned; FibersTouchingTheBox halves it into the
    // line-test margin.
    double ComputeSegmentProperties(vtkPolyData* polyData) { return LongestSegmentLength(polyData); }

    void SOFiltering::Update(const DatasetFilteringData& data, const mitk::BaseData* region, Result& result,
                             bool precise)
    {
      // Regions that are not bounding objects leave result as it was.
      const auto* object = dynamic_cast<const mitk::BoundingObject*>(region);
      if (!object)
        return;
      Filter(data, object, precise, result);
    }

    Result SOFiltering::Filter(const DatasetFilteringData& data, const mitk::BoundingObject* object, bool precise) const
    {
      Result result;
      Filter(data, object, precise, result);
      return result;
    }

    void SOFiltering::Filter(const DatasetFilteringData& data, const mitk::BoundingObject* object, bool precise,
                             Result& result) const
    {
      const FiberPointGrid* grid = data.WaitForOctree();
      if (!grid)
        return;
      // m_Scratch is reused between calls and cleared to the current fiber count each time.
      m_Scratch.Reset(grid->NumberOfFibers());
      FibersWithPointsInBox(*grid, object, m_Scratch);
      if (precise)
        EnhanceWithLineBasedResults(*grid, object, data.m_HalfLongestSegment, m_Scratch.any);
      result.Assign(m_Scratch);
    }

    void SOFiltering::FibersWithPointsInBox(const FiberPointGrid& grid, const mitk::BoundingObject* object,
                                            SelectedByROIFiberIndexes& out) const
    {
      double box[6];
      // The box is the object's world bounds; cells outside it are not visited, and points outside
      // it are rejected before IsInside.
      if (!SelectionObjectBounds(object, 0.0, box))
        return;
      WorkTeamPace::Call call(m_PointTestPace);
      // Cells wholly inside first: they select most fibers, whose other points are then skipped.
      m_PartlyCovered.clear();
      // A cell is whole only when its box lies within the object's bounds and all eight corners
      // are inside the object; a whole cell is recorded one run at a time, each run carrying the
      // end flags of its entries, and any other cell is kept for the per-point pass.
      grid.ForEachCell(box, [&](std::size_t cell, const double* cellBox) {
        bool whole = true;
        for (int k = 0; k < 3 && whole; ++k)
          whole = cellBox[2 * k] >= box[2 * k] && cellBox[2 * k + 1] <= box[2 * k + 1];
        for (int c = 0; c < 8 && whole; ++c)
          whole = object->IsInside(CellCorner(cellBox, c));
        if (!whole)
        {
          m_PartlyCovered.push_back(cell);
          return;
        }
        // The objects are convex: a cell whose corners are inside holds only inside points.
        for (std::uint32_t r = grid.runStart[cell], end = grid.runStart[cell + 1]; r < end; ++r)
          RecordInside(out, grid.runs[r]);
      });
      // The other cells in parallel when they hold enough points; a first call settles the
      // object's lazily computed inverse transform before threads share it.
      std::size_t partlyCoveredPoints = 0;
      // The point count of the partly covered cells decides between serial and parallel testing.
      for (const std::size_t cell : m_PartlyCovered)
        partlyCoveredPoints += grid.cellStart[cell + 1] - grid.cellStart[cell];
      mitk::Point3D origin;
      origin.Fill(0);
      object->IsInside(origin);
      // Blocks of cells on the work team, which never waits for a helper that has not started.
      const std::size_t numCells = m_PartlyCovered.size();
      const auto testCells = [&](std::size_t block, unsigned int) {
        // Block b covers partly covered cells 8b up to 8b + 7, cut at numCells: 20 cells give 3
        // blocks, the last holding cells 16 to 19.
        for (std::size_t i = block * CellsPerBlock, last = std::min(numCells, i + CellsPerBlock); i < last; ++i)
        {
          const std::size_t cell = m_PartlyCovered[i];
          for (std::uint32_t e = grid.cellStart[cell], end = grid.cellStart[cell + 1]; e < end; ++e)
          {
            const std::uint32_t word = grid.entries[e];
            const std::uint32_t fiber = word & FiberPointGrid::FiberMask;
            // A point that is neither end of an already selected fiber adds nothing.
            if (!(word & (FiberPointGrid::FirstBit | FiberPointGrid::LastBit)) && out.any.ContainsConcurrent(fiber))
              continue;
            const float* f = &grid.coords[3 * static_cast<std::size_t>(e)];
            // The cheap axis-aligned test rejects points outside the bounds before the object's
            // own IsInside.
            if (!(f[0] >= box[0] && f[0] <= box[1] && f[1] >= box[2] && f[1] <= box[3] && f[2] >= box[4] && f[2] <= box[5]))
              continue;
            mitk::Point3D p;
            p[0] = f[0];
            p[1] = f[1];
            p[2] = f[2];
            // RecordInside<true> and ContainsConcurrent are the forms used here, where blocks may
            // run on several threads at once.
            if (object->IsInside(p))
              RecordInside<true>(out, word);
          }
        }
      };
      // Rounded up, so a last partial block is still tested.
      const std::size_t blocks = (numCells + CellsPerBlock - 1) / CellsPerBlock;
      // At 65536 points or more the blocks go to the work team; fewer are tested on this thread,
      // as worker 0, in block order.
      if (partlyCoveredPoints >= ParallelPointTest)
      {
        call.SetWork(double(partlyCoveredPoints));
        WorkTeam::Instance().Run(blocks, testCells, call);
      }
      else
        for (std::size_t block = 0; block < blocks; ++block)
          testCells(block, 0);
    }

    void SOFiltering::EnhanceWithLineBasedResults(const FiberPointGrid& grid, const mitk::BoundingObject* object,
                                                  double margin, FiberIdSet& set) const
    {
      double box[6];
      // The object's bounds grown by margin; entries outside them are not visited.
      if (!SelectionObjectBounds(object, margin, box))
        return;
      vtkSmartPointer<vtkPolyData> surface;
      vtkSmartPointer<vtkOBBTree> tree;
      vtkSmartPointer<vtkGenericCell> cell;
      double bounds[6];
      grid.ForEachEntryInBox(box, [&](std::uint32_t e) {
        const std::uint32_t fiber = grid.entries[e] & FiberPointGrid::FiberMask;
        // Fibers already in the set need no line test.
        if (set.Contains(fiber))
          return;
        // The world surface, its OBB tree and the padded bounds are built on the first entry that
        // needs them, so nothing is built when every fiber near the object is already selected.
        if (!tree)
        {
          surface = CorrectSelectionBoxPolyData(object);
          tree = vtkSmartPointer<vtkOBBTree>::New();
          tree->SetDataSet(surface);
          tree->BuildLocator();
          cell = vtkSmartPointer<vtkGenericCell>::New();
          PaddedBounds(surface, bounds);
        }
        // The two segments at this entry's point are tested against the surface; a crossing adds
        // the fiber.
        if (IntersectionExists(fiber, grid.polyData, grid.pointIds[e], tree, cell, bounds))
          set.Insert(fiber);
      });
    }

    FiberIdSet SOFiltering::FibersTouchingTheBox(const FiberPointGrid& grid, const mitk::BoundingObject* object) const
    {
      // A local selection, so m_Scratch and any result of Filter stay untouched.
      SelectedByROIFiberIndexes selected;
      selected.Reset(grid.NumberOfFibers());
      FibersWithPointsInBox(grid, object, selected);
      // A segment of length L that crosses the object has a point on the object within L / 2 of
      // one of its ends, so with half the longest segment as margin that end lies in the grown box
      // and its entry is visited.
      EnhanceWithLineBasedResults(grid, object, ComputeSegmentProperties(grid.polyData) / 2.0, selected.any);
      return selected.any;
    }
  } // namespace Fiber
} // namespace Orvek
