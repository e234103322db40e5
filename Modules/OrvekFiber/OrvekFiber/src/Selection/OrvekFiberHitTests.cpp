#include "OrvekFiberHitTests.h"
#include "OrvekWorkTeam.h"

#include <FiberKernels.h>
#include <HugePages.h>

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
#include <type_traits>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      // Whether segment a-b can touch the box (xmin, xmax, ymin, ymax, zmin, zmax): a slab test.
      bool SegmentMayTouchBox(const double a[3], const double b[3], const double* box)
      {
        double t0 = 0, t1 = 1;
        for (int k = 0; k < 3; ++k)
        {
          const double d = b[k] - a[k];
          const double lo = box[2 * k], hi = box[2 * k + 1];
          if (d == 0)
          {
            if (a[k] < lo || a[k] > hi)
              return false;
            continue;
          }
          double u = (lo - a[k]) / d, v = (hi - a[k]) / d;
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
        const mitk::BaseGeometry* geometry = object->GetGeometry(0);
        vtkPolyData* surface = object->GetVtkPolyData(0);
        if (!geometry || !surface || surface->GetNumberOfPoints() == 0)
          return false;
        vtkLinearTransform* transform = geometry->GetVtkTransform();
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

      mitk::Point3D CellCorner(const double* box, int c)
      {
        mitk::Point3D p;
        for (int k = 0; k < 3; ++k)
          p[k] = box[2 * k + ((c >> k) & 1)];
        return p;
      }

      // Bounds of a poly data's points grown by a small tolerance, for the segment pre-test of
      // crossings. Computed here on the caller: vtkPolyData::GetBounds starts a parallel loop
      // (VTK's threads) even for a handful of points.
      void PaddedBounds(vtkPolyData* surface, double bounds[6])
      {
        const PointCoords points(surface->GetPoints());
        points.Typed([&](const auto* coords) {
          using P = std::remove_const_t<std::remove_pointer_t<decltype(coords)>>;
          constexpr P Max = std::numeric_limits<P>::max();
          P lo[3] = {Max, Max, Max};
          P hi[3] = {-Max, -Max, -Max};
          ExtendBounds(coords, 0, points.Count(), lo, hi);
          for (int k = 0; k < 3; ++k)
          {
            bounds[2 * k] = static_cast<double>(lo[k]);
            bounds[2 * k + 1] = static_cast<double>(hi[k]);
          }
        });
        double extent = 0;
        for (int k = 0; k < 3; ++k)
          extent = std::max(extent, bounds[2 * k + 1] - bounds[2 * k]);
        const double pad = 1e-6 * (extent + 1.0);
        for (int k = 0; k < 3; ++k)
        {
          bounds[2 * k] -= pad;
          bounds[2 * k + 1] += pad;
        }
      }
    } // namespace

    void SelectedByROIFiberIndexes::Reset(std::size_t numFibers)
    {
      any.Reset(numFibers);
      first.Reset(numFibers);
      last.Reset(numFibers);
    }

    SelectedByROIFiberIndexes& SelectedByROIFiberIndexes::operator|=(const SelectedByROIFiberIndexes& other)
    {
      any |= other.any;
      first |= other.first;
      last |= other.last;
      return *this;
    }

    void Result::Assign(const SelectedByROIFiberIndexes& s)
    {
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

    bool Result::IsUpToDate(const mitk::BaseData* region) const { return region->GetMTime() <= m_Stamp; }

    const FiberIdSet& Result::Selected(SelectionMode mode) const
    {
      if (static_cast<std::uint32_t>(mode) > 3)
        throw "Invalid SelectionMode for OutputFiberIndexes";
      return m_Sets[mode];
    }

    FiberIdSet Result::GetSelectedIndexes(SelectionMode mode) const { return Selected(mode); }

    namespace
    {
      // The first sorting pass cuts the points into at least this many per chunk, and at most
      // this many chunks.
      constexpr std::size_t MinSortChunk = 1 << 16;
      constexpr std::size_t MaxSortChunks = 64;
      // Buckets of consecutive cells hold about this many points each; at most this many buckets.
      constexpr std::size_t BucketPoints = 1 << 16;
      constexpr std::size_t MaxBuckets = 1024;
      // Cells per item of the parallel run pass.
      constexpr std::size_t RunCells = 1 << 12;

      // Sizes an empty array of the grid, on huge pages when it is large.
      template <typename T>
      void ResizeOnHugePages(std::vector<T>& array, std::size_t size)
      {
        array.reserve(size);
        AdviseHugePages(array.data(), array.capacity() * sizeof(T));
        array.resize(size);
      }

      // Cells of about 256 points over the bounds of the finite coordinates of the points, at
      // most 16M cells. A point at infinity or not a number (a damaged file's) sorts into an
      // end cell, where no box reaches it, and leaves the cells as fine as without it.
      void SizeCells(FiberPointGrid& grid, vtkIdType numPoints)
      {
        double bounds[6];
        ComputeFiniteBounds(PointCoords(grid.polyData->GetPoints()), bounds);
        for (int k = 0; k < 3; ++k)
          if (!(bounds[2 * k] <= bounds[2 * k + 1])) // no finite coordinate on this axis
            bounds[2 * k] = bounds[2 * k + 1] = 0;
        const double maxCells = 16.0e6;
        double extent[3], volume = 1;
        for (int k = 0; k < 3; ++k)
        {
          extent[k] = std::max(bounds[2 * k + 1] - bounds[2 * k], 1e-6);
          volume *= extent[k];
          grid.origin[k] = bounds[2 * k];
        }
        double size = std::cbrt(volume * 256.0 / static_cast<double>(numPoints));
        for (;;)
        {
          double cells = 1;
          for (int k = 0; k < 3; ++k)
            cells *= std::floor(extent[k] / size) + 1;
          if (cells <= maxCells)
            break;
          size *= 1.25;
        }
        grid.cellSize = size;
        grid.inverseCellSize = 1.0 / size;
        for (int k = 0; k < 3; ++k)
          grid.dims[k] = static_cast<std::int64_t>(std::floor(extent[k] / size)) + 1;
      }

      // The points held by fibers with their grid words (fiber and end flags), in point-id order,
      // cut into chunks for threads. When the ids of every fiber are consecutive and follow those
      // of the fibers before (the layout of fiber poly data), they are read from the lines;
      // otherwise from a table of the first fiber that holds each point.
      class HeldPoints
      {
      public:
        HeldPoints(vtkPolyData* polyData, std::size_t numPoints) : m_Lines(polyData)
        {
          std::size_t items = static_cast<std::size_t>(m_Lines.NumberOfCells());
          if (!IsConsecutiveLayout(numPoints))
          {
            BuildPointFiberTable(polyData, m_PointFiber);
            BuildFiberEndTable(polyData, m_FiberEnds);
            items = numPoints;
          }
          const std::size_t numChunks = std::clamp<std::size_t>(numPoints / MinSortChunk, 1, MaxSortChunks);
          const std::size_t chunkSize = (items + numChunks - 1) / numChunks;
          for (std::size_t k = 0; k <= numChunks; ++k)
            m_ChunkStart.push_back(std::min(items, k * chunkSize));
        }

        std::size_t NumberOfChunks() const { return m_ChunkStart.size() - 1; }
        // Whether the grid keeps point id of place j of the fiber as the fiber's: the fiber is the
        // first that holds the point, and j is the point's first place in it (always so for
        // consecutive layouts).
        bool Keeps(std::uint32_t fiber, const CellIds& ids, vtkIdType j) const
        {
          if (m_PointFiber.empty())
            return true;
          const IdValue id = ids[j];
          if (id < 0 || static_cast<std::size_t>(id) >= m_PointFiber.size() || m_PointFiber[static_cast<std::size_t>(id)] != fiber)
            return false;
          for (vtkIdType i = 0; i < j; ++i)
            if (ids[i] == id)
              return false;
          return true;
        }
        // Whether points can be named by their place in their fiber, in that many bits; then
        // FiberFirst gives the first point id of each fiber (NoFiber for an empty one).
        bool Placed(int bits) const { return m_PointFiber.empty() && m_LongestFiber <= std::size_t{1} << bits; }
        std::vector<std::uint32_t> FiberFirst() const
        {
          std::vector<std::uint32_t> first(static_cast<std::size_t>(m_Lines.NumberOfCells()));
          for (vtkIdType fiber = 0; fiber < m_Lines.NumberOfCells(); ++fiber)
            first[static_cast<std::size_t>(fiber)] =
              m_Lines.Size(fiber) > 0 ? static_cast<std::uint32_t>(m_Lines.Ids(fiber)[0]) : NoFiber;
          return first;
        }

        // Calls f(id, word, place) for every held point of a chunk, in id order; the place of the
        // point in its fiber is given only for consecutive layouts (0 otherwise).
        template <typename F>
        void ForEach(std::size_t chunk, F&& f) const
        {
          const std::size_t begin = m_ChunkStart[chunk], end = m_ChunkStart[chunk + 1];
          if (m_PointFiber.empty())
          {
            for (std::size_t fiber = begin; fiber < end; ++fiber)
            {
              const auto n = static_cast<std::uint32_t>(m_Lines.Size(static_cast<vtkIdType>(fiber)));
              if (n == 0)
                continue;
              const auto first = static_cast<std::uint32_t>(m_Lines.Ids(static_cast<vtkIdType>(fiber))[0]);
              const auto word = static_cast<std::uint32_t>(fiber);
              f(first, word | FiberPointGrid::FirstBit | (n == 1 ? FiberPointGrid::LastBit : 0u), 0u);
              for (std::uint32_t j = 1; j + 1 < n; ++j)
                f(first + j, word, j);
              if (n > 1)
                f(first + n - 1, word | FiberPointGrid::LastBit, n - 1);
            }
            return;
          }
          for (std::size_t id = begin; id < end; ++id)
          {
            const std::uint32_t fiber = m_PointFiber[id];
            if (fiber == NoFiber)
              continue;
            std::uint32_t word = fiber;
            if (m_FiberEnds[2 * fiber] == id)
              word |= FiberPointGrid::FirstBit;
            if (m_FiberEnds[2 * fiber + 1] == id)
              word |= FiberPointGrid::LastBit;
            f(static_cast<std::uint32_t>(id), word, 0u);
          }
        }

      private:
        // Every fiber empty, or its ids consecutive, inside the points, and after those of the
        // fibers before.
        bool IsConsecutiveLayout(std::size_t numPoints)
        {
          return m_Lines.Typed([&](const auto* offsets, const auto* ids) {
            std::size_t next = 0; // the smallest id the next fiber may start with
            for (vtkIdType fiber = 0; fiber < m_Lines.NumberOfCells(); ++fiber)
            {
              const auto b = offsets[fiber], e = offsets[fiber + 1];
              if (b == e)
                continue;
              const long long first = static_cast<long long>(ids[b]);
              if (first < static_cast<long long>(next) || first + (e - b) > static_cast<long long>(numPoints))
                return false;
              for (auto k = b + 1; k < e; ++k)
                if (static_cast<long long>(ids[k]) != first + (k - b))
                  return false;
              next = static_cast<std::size_t>(first + (e - b));
              m_LongestFiber = std::max(m_LongestFiber, static_cast<std::size_t>(e - b));
            }
            return true;
          });
        }

        FiberLines m_Lines;
        std::size_t m_LongestFiber = 0;
        std::vector<std::uint32_t> m_PointFiber; // other layouts: first fiber of each point
        std::vector<std::uint32_t> m_FiberEnds;  // other layouts: first and last id of each fiber
        std::vector<std::size_t> m_ChunkStart;   // fibers or point ids
      };

      // Per-thread arrays of the second sorting pass, grown to the largest bucket.
      template <typename T, typename Id>
      struct BucketScratch
      {
        std::vector<std::uint32_t> cell, count, words;
        std::vector<Id> ids;
        std::vector<T> xyz;
      };

      // Counting sort of the held points into cells, in point-id order within a cell, in two
      // passes that each write to few places at a time: the points with their words, ids (places
      // in their fibers for an Id narrower than 32 bits) and coordinates into buckets of
      // consecutive cells (each chunk counts into, then fills, its own slots of every bucket),
      // then each bucket, which fits in cache, into its cells. The second pass also counts the
      // runs of each cell into runStart.
      template <typename T, typename Id>
      void SortPointsIntoCells(FiberPointGrid& grid, const HeldPoints& held, const T* points, std::vector<T>& xyz,
                               std::vector<Id>& pointIds)
      {
        WorkTeam& team = WorkTeam::Instance();
        const std::size_t numCells = static_cast<std::size_t>(grid.dims[0] * grid.dims[1] * grid.dims[2]);
        const std::size_t numPoints = static_cast<std::size_t>(grid.polyData->GetNumberOfPoints());
        const std::size_t cellsPerBucket =
          std::max<std::size_t>(1, numCells / std::clamp<std::size_t>(numPoints / BucketPoints, 1, MaxBuckets));
        const std::size_t numBuckets = (numCells + cellsPerBucket - 1) / cellsPerBucket;
        const std::size_t numChunks = held.NumberOfChunks();
        auto bucketOf = [&](std::uint32_t id) { return grid.CellOf(points + 3 * std::size_t{id}) / cellsPerBucket; };

        // Pass 1: points into buckets.
        std::vector<std::uint32_t> chunkSlots(numChunks * numBuckets, 0);
        team.Run(numChunks, [&](std::size_t k, unsigned int) {
          std::uint32_t* count = &chunkSlots[k * numBuckets];
          held.ForEach(k, [&](std::uint32_t id, std::uint32_t, std::uint32_t) { ++count[bucketOf(id)]; });
        });
        std::vector<std::uint32_t> bucketStart(numBuckets + 1);
        std::uint32_t total = 0;
        for (std::size_t b = 0; b < numBuckets; ++b)
        {
          bucketStart[b] = total;
          for (std::size_t k = 0; k < numChunks; ++k)
          {
            const std::uint32_t n = chunkSlots[k * numBuckets + b];
            chunkSlots[k * numBuckets + b] = total;
            total += n;
          }
        }
        bucketStart[numBuckets] = total;
        ResizeOnHugePages(grid.entries, total);
        ResizeOnHugePages(pointIds, total);
        ResizeOnHugePages(xyz, 3 * std::size_t{total});
        team.Run(numChunks, [&](std::size_t k, unsigned int) {
          std::uint32_t* cursor = &chunkSlots[k * numBuckets];
          held.ForEach(k, [&](std::uint32_t id, std::uint32_t word, std::uint32_t place) {
            const T* p = points + 3 * std::size_t{id};
            const std::uint32_t e = cursor[grid.CellOf(p) / cellsPerBucket]++;
            grid.entries[e] = word;
            pointIds[e] = static_cast<Id>(sizeof(Id) < sizeof(std::uint32_t) ? place : id);
            std::copy(p, p + 3, &xyz[3 * std::size_t{e}]);
          });
        });
        chunkSlots = std::vector<std::uint32_t>();

        // Pass 2: each bucket into its cells.
        grid.cellStart.resize(numCells + 1);
        grid.cellStart[numCells] = total;
        grid.runStart.assign(numCells + 1, 0);
        std::vector<BucketScratch<T, Id>> scratch(team.Slots());
        team.Run(numBuckets, [&](std::size_t b, unsigned int slot) {
          BucketScratch<T, Id>& s = scratch[slot];
          const std::uint32_t begin = bucketStart[b], end = bucketStart[b + 1];
          const std::size_t n = end - begin;
          const std::size_t firstCell = b * cellsPerBucket;
          const std::size_t cells = std::min(cellsPerBucket, numCells - firstCell);
          if (s.cell.size() < n)
          {
            s.cell.resize(n);
            s.ids.resize(n);
            s.words.resize(n);
            s.xyz.resize(3 * n);
          }
          s.count.assign(cells + 1, 0);
          for (std::size_t i = 0; i < n; ++i)
          {
            const auto c = static_cast<std::uint32_t>(grid.CellOf(&xyz[3 * (begin + i)]) - firstCell);
            s.cell[i] = c;
            ++s.count[c + 1];
          }
          for (std::size_t c = 0; c < cells; ++c)
          {
            s.count[c + 1] += s.count[c];
            grid.cellStart[firstCell + c] = begin + s.count[c];
          }
          for (std::size_t i = 0; i < n; ++i)
          {
            const std::uint32_t to = s.count[s.cell[i]]++;
            s.ids[to] = pointIds[begin + i];
            s.words[to] = grid.entries[begin + i];
            std::copy_n(&xyz[3 * (begin + i)], 3, &s.xyz[3 * std::size_t{to}]);
          }
          std::copy_n(s.ids.begin(), n, pointIds.begin() + begin);
          std::copy_n(s.words.begin(), n, grid.entries.begin() + begin);
          std::copy_n(s.xyz.begin(), 3 * n, xyz.begin() + 3 * std::size_t{begin});
          // Runs: a new one wherever the fiber changes within a cell. The next bucket's cells
          // belong to another item: the last cell ends with the bucket.
          for (std::size_t c = 0; c < cells; ++c)
          {
            std::uint32_t runsInCell = 0, previous = NoFiber;
            const std::uint32_t last = c + 1 < cells ? grid.cellStart[firstCell + c + 1] : end;
            for (std::uint32_t e = grid.cellStart[firstCell + c]; e < last; ++e)
            {
              const std::uint32_t fiber = grid.entries[e] & FiberPointGrid::FiberMask;
              runsInCell += fiber != previous;
              previous = fiber;
            }
            grid.runStart[firstCell + c + 1] = runsInCell;
          }
        });
      }

      // The runs of each cell: consecutive entries of one fiber, their end flags joined. The run
      // counts are in runStart already.
      void FillRuns(FiberPointGrid& grid)
      {
        const std::size_t numCells = grid.NumberOfCells();
        for (std::size_t c = 0; c < numCells; ++c)
          grid.runStart[c + 1] += grid.runStart[c];
        ResizeOnHugePages(grid.runs, grid.runStart[numCells]);
        const std::size_t items = (numCells + RunCells - 1) / RunCells;
        WorkTeam::Instance().Run(items, [&grid, numCells](std::size_t item, unsigned int) {
          for (std::size_t c = item * RunCells, last = std::min(numCells, c + RunCells); c < last; ++c)
          {
            std::uint32_t r = grid.runStart[c];
            std::uint32_t previous = NoFiber;
            for (std::uint32_t e = grid.cellStart[c], end = grid.cellStart[c + 1]; e < end; ++e)
            {
              const std::uint32_t word = grid.entries[e];
              const std::uint32_t fiber = word & FiberPointGrid::FiberMask;
              if (fiber != previous)
                grid.runs[r++] = word;
              else
                grid.runs[r - 1] |= word;
              previous = fiber;
            }
          }
        });
      }
    } // namespace

    namespace
    {
      // Buckets of squared segment lengths: 0 for zero (and NaN), then one per binary exponent
      // of a finite length, the last one for infinite lengths.
      constexpr int LengthBuckets = 2100;
      int LengthBucket(double squared)
      {
        if (!(squared > 0))
          return 0;
        if (!std::isfinite(squared))
          return LengthBuckets - 1;
        return std::ilogb(squared) + 1075;
      }
      // The most segments listed apart: 1/1024 of them, and at least this many.
      constexpr std::size_t MinLongSegments = 4096;
      // Fibers per item of the segment passes.
      constexpr std::size_t SegmentFibers = 1 << 14;

      // Segments of the grid's fibers: the shortest bucket from which on at most
      // max(MinLongSegments, segments / 1024) segments are as long, and those segments apart.
      // Only the segments that the crossing test reaches through the grid's points are listed
      // (a point is its first fiber's, at its first place there).
      void FindLongSegments(FiberPointGrid& grid, const HeldPoints& held)
      {
        WorkTeam& team = WorkTeam::Instance();
        const FiberLines lines(grid.polyData);
        const PointCoords coords(grid.polyData->GetPoints());
        const std::size_t numFibers = static_cast<std::size_t>(lines.NumberOfCells());
        const std::size_t items = (numFibers + SegmentFibers - 1) / SegmentFibers;
        const auto squaredLength = [&coords](IdValue a, IdValue b) {
          double p[3], q[3];
          coords.GetOrZero(a, p);
          coords.GetOrZero(b, q);
          return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
        };
        // Pass 1: the buckets of every segment, and each fiber's longest.
        std::vector<std::uint64_t> counts(items * LengthBuckets, 0);
        std::vector<std::uint16_t> longest(numFibers, 0);
        team.Run(items, [&](std::size_t item, unsigned int) {
          std::uint64_t* count = &counts[item * LengthBuckets];
          for (std::size_t f = item * SegmentFibers, end = std::min(numFibers, f + SegmentFibers); f < end; ++f)
          {
            const vtkIdType cell = static_cast<vtkIdType>(f);
            const CellIds ids = lines.Ids(cell);
            int top = 0;
            for (vtkIdType j = 0, n = lines.Size(cell); j + 1 < n; ++j)
            {
              const int bucket = LengthBucket(squaredLength(ids[j], ids[j + 1]));
              ++count[bucket];
              top = std::max(top, bucket);
            }
            longest[f] = static_cast<std::uint16_t>(top);
          }
        });
        std::uint64_t total[LengthBuckets] = {};
        std::uint64_t segments = 0;
        for (std::size_t item = 0; item < items; ++item)
          for (int b = 0; b < LengthBuckets; ++b)
          {
            total[b] += counts[item * LengthBuckets + b];
            segments += counts[item * LengthBuckets + b];
          }
        const std::uint64_t most = std::max<std::uint64_t>(MinLongSegments, segments / 1024);
        int from = LengthBuckets; // segments of this bucket and above are long
        for (std::uint64_t above = 0; from > 0 && above + total[from - 1] <= most;)
          above += total[--from];
        // Every shorter segment is shorter than the square root of the bucket's least value.
        grid.shortSegment = from == 0 ? 0.0 : std::sqrt(std::ldexp(1.0, from - 1075));

        // Pass 2: the long segments, item by item.
        std::vector<std::vector<FiberPointGrid::LongSegment>> found(items);
        team.Run(items, [&](std::size_t item, unsigned int) {
          for (std::size_t f = item * SegmentFibers, end = std::min(numFibers, f + SegmentFibers); f < end; ++f)
          {
            if (longest[f] < from)
              continue;
            const vtkIdType cell = static_cast<vtkIdType>(f);
            const CellIds ids = lines.Ids(cell);
            const auto fiber = static_cast<std::uint32_t>(f);
            for (vtkIdType j = 0, n = lines.Size(cell); j + 1 < n; ++j)
            {
              if (LengthBucket(squaredLength(ids[j], ids[j + 1])) < from)
                continue;
              if (!held.Keeps(fiber, ids, j) && !held.Keeps(fiber, ids, j + 1))
                continue;
              FiberPointGrid::LongSegment s;
              s.fiber = fiber;
              coords.GetOrZero(ids[j], s.from);
              coords.GetOrZero(ids[j + 1], s.to);
              found[item].push_back(s);
            }
          }
        });
        for (const auto& list : found)
          grid.longSegments.insert(grid.longSegments.end(), list.begin(), list.end());
      }
    } // namespace

    FiberPointGridPointer BuildFiberPointGrid(vtkSmartPointer<vtkPolyData> polyData)
    {
      auto grid = std::make_shared<FiberPointGrid>();
      grid->polyData = polyData;
      grid->cellStart.assign(1, 0);
      grid->runStart.assign(1, 0);
      if (!polyData)
        return grid;
      grid->numFibers = static_cast<std::size_t>(FiberLines(polyData).NumberOfCells());
      const vtkIdType numPoints = polyData->GetNumberOfPoints();
      if (numPoints == 0 || grid->numFibers == 0)
        return grid;
      SizeCells(*grid, numPoints);
      const HeldPoints held(polyData, static_cast<std::size_t>(numPoints));
      if (held.Placed(16))
        grid->fiberFirst = held.FiberFirst();
      PointCoords(polyData->GetPoints()).Typed([&](const auto* points) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(points)>>;
        std::vector<T>& xyz = [&grid]() -> std::vector<T>& {
          if constexpr (std::is_same_v<T, float>)
            return grid->coords;
          else
            return grid->doubleCoords;
        }();
        if (held.Placed(8))
          SortPointsIntoCells(*grid, held, points, xyz, grid->places8);
        else if (held.Placed(16))
          SortPointsIntoCells(*grid, held, points, xyz, grid->places16);
        else
          SortPointsIntoCells(*grid, held, points, xyz, grid->pointIds);
      });
      FillRuns(*grid);
      FindLongSegments(*grid, held);
      return grid;
    }

    const FiberPointGrid* DatasetFilteringData::WaitForOctree() const
    {
      if (m_Octree.isCanceled() || !m_Octree.isStarted())
        return nullptr;
      return m_Octree.result().get();
    }

    bool IsIntersected(vtkAbstractCellLocator* locator, double* p0, double* p1, vtkGenericCell* cell)
    {
      double t = 0, x[3], pcoords[3];
      int subId = 0;
      vtkIdType cellId = -1;
      return locator->IntersectWithLine(p0, p1, 0.0, t, x, pcoords, subId, cellId, cell) != 0;
    }

    namespace
    {
      // Whether one of the two segments of a fiber (its n ids) adjacent to a point crosses the
      // locator's surface; get(id, xyz) gives a point. The point is the first of the fiber's ids
      // equal to pointId, or the one at place when that is known (not -1).
      template <typename GetPoint>
      bool SegmentNextToPointCrosses(const CellIds& ids, vtkIdType n, long long pointId, long long place, GetPoint&& get,
                                     vtkAbstractCellLocator* locator, vtkGenericCell* cell, const double* bounds)
      {
        long long d = place;
        for (vtkIdType i = 0; d < 0 && i < n; ++i)
          if (ids[i] == pointId)
            d = i;
        double p[3];
        get(pointId, p);
        auto crosses = [&](long long other) {
          double q[3];
          get(ids[other], q);
          if (bounds && !SegmentMayTouchBox(p, q, bounds))
            return false;
          return other < d ? IsIntersected(locator, q, p, cell) : IsIntersected(locator, p, q, cell);
        };
        if (d >= 1 && crosses(d - 1))
          return true;
        if (d >= 0 && d + 1 < n)
          return crosses(d + 1);
        return false;
      }
    } // namespace

    bool IntersectionExists(long long fiber, vtkPolyData* polyData, long long pointId, vtkAbstractCellLocator* locator,
                            vtkGenericCell* cell, const double* bounds)
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      polyData->GetLines()->GetCellAtId(fiber, n, ids);
      vtkPoints* points = polyData->GetPoints();
      return SegmentNextToPointCrosses(
        CellIds(nullptr, ids), n, pointId, -1, [points](long long id, double p[3]) { GetPoint(points, id, p); }, locator,
        cell, bounds);
    }

    vtkSmartPointer<vtkPolyData> CorrectSelectionBoxPolyData(const mitk::BoundingObject* object)
    {
      auto transform = vtkSmartPointer<vtkTransform>::New();
      transform->Concatenate(object->GetGeometry(0)->GetVtkTransform());
      auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      filter->SetInputData(object->GetVtkPolyData(0));
      filter->SetTransform(transform);
      filter->Update();
      return filter->GetOutput();
    }

    double ComputeSegmentProperties(vtkPolyData* polyData) { return LongestSegmentLength(polyData); }

    void SOFiltering::Update(const DatasetFilteringData& data, const mitk::BaseData* region, Result& result,
                             bool precise)
    {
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
      m_Scratch.Reset(grid->NumberOfFibers());
      FibersWithPointsInBox(*grid, object, m_Scratch);
      if (precise)
        EnhanceWithLineBasedResults(*grid, object, m_Scratch.any);
      result.Assign(m_Scratch);
    }

    void SOFiltering::FibersWithPointsInBox(const FiberPointGrid& grid, const mitk::BoundingObject* object,
                                            SelectedByROIFiberIndexes& out) const
    {
      double box[6];
      if (!SelectionObjectBounds(object, 0.0, box))
        return;
      // The object's geometry read once, shared by the threads.
      const mitk::BoundingObject::InsideTest inside = object->GetInsideTest();
      // Cells wholly inside first: they select most fibers, whose other points are then skipped.
      m_PartlyCovered.clear();
      grid.ForEachCell(box, [&](std::size_t cell, const double* cellBox) {
        bool whole = true;
        for (int k = 0; k < 3 && whole; ++k)
          whole = cellBox[2 * k] >= box[2 * k] && cellBox[2 * k + 1] <= box[2 * k + 1];
        for (int c = 0; c < 8 && whole; ++c)
          whole = inside(CellCorner(cellBox, c));
        if (!whole)
        {
          m_PartlyCovered.push_back(cell);
          return;
        }
        // The objects are convex: a cell whose corners are inside holds only inside points.
        for (std::uint32_t r = grid.runStart[cell], end = grid.runStart[cell + 1]; r < end; ++r)
          RecordInside(out, grid.runs[r]);
      });
      // The other cells in parallel when they hold enough points.
      std::size_t partlyCoveredPoints = 0;
      for (const std::size_t cell : m_PartlyCovered)
        partlyCoveredPoints += grid.cellStart[cell + 1] - grid.cellStart[cell];
      // Blocks of cells on the work team, which never waits for a helper that has not started.
      // Each thread records into its own sets; a point that is neither end of a fiber already
      // selected (by a whole cell, or by the same thread) adds nothing.
      const std::size_t numCells = m_PartlyCovered.size();
      const std::size_t blocks = (numCells + CellsPerBlock - 1) / CellsPerBlock;
      grid.WithCoords([&](const auto* xyz) {
        const auto testCells = [&](std::size_t block, SelectedByROIFiberIndexes& into) {
          for (std::size_t i = block * CellsPerBlock, last = std::min(numCells, i + CellsPerBlock); i < last; ++i)
          {
            const std::size_t cell = m_PartlyCovered[i];
            for (std::uint32_t e = grid.cellStart[cell], end = grid.cellStart[cell + 1]; e < end; ++e)
            {
              const std::uint32_t word = grid.entries[e];
              const std::uint32_t fiber = word & FiberPointGrid::FiberMask;
              if (!(word & (FiberPointGrid::FirstBit | FiberPointGrid::LastBit)) &&
                  (into.any.Contains(fiber) || out.any.Contains(fiber)))
                continue;
              const auto* f = xyz + 3 * static_cast<std::size_t>(e);
              if (!(f[0] >= box[0] && f[0] <= box[1] && f[1] >= box[2] && f[1] <= box[3] && f[2] >= box[4] &&
                    f[2] <= box[5]))
                continue;
              mitk::Point3D p;
              p[0] = f[0];
              p[1] = f[1];
              p[2] = f[2];
              if (inside(p))
                RecordInside(into, word);
            }
          }
        };
        if (partlyCoveredPoints < ParallelPointTest)
        {
          for (std::size_t block = 0; block < blocks; ++block)
            testCells(block, out);
          return;
        }
        WorkTeam& team = WorkTeam::Instance();
        m_SlotSelected.resize(team.Slots());
        m_SlotUsed.assign(team.Slots(), 0);
        team.Run(
          blocks,
          [&](std::size_t block, unsigned int slot) {
            SelectedByROIFiberIndexes& mine = m_SlotSelected[slot];
            if (!m_SlotUsed[slot])
            {
              mine.Reset(grid.NumberOfFibers());
              m_SlotUsed[slot] = 1;
            }
            testCells(block, mine);
          });
        for (std::size_t slot = 0; slot < m_SlotSelected.size(); ++slot)
          if (m_SlotUsed[slot])
            out |= m_SlotSelected[slot];
      });
    }

    void SOFiltering::EnhanceWithLineBasedResults(const FiberPointGrid& grid, const mitk::BoundingObject* object,
                                                  FiberIdSet& set) const
    {
      // A segment that crosses the surface has a point within half its length of the crossing,
      // which lies in the surface's bounds: short segments are reached through the points in
      // these bounds grown by the grid's margin, long ones through their own extent.
      double box[6];
      if (!SelectionObjectBounds(object, grid.ShortSegmentMargin(), box))
        return;
      m_BoxCells.clear();
      std::size_t boxCellPoints = 0;
      grid.ForEachCell(box, [&](std::size_t cell, const double*) {
        if (grid.cellStart[cell + 1] == grid.cellStart[cell])
          return;
        m_BoxCells.push_back(cell);
        boxCellPoints += grid.cellStart[cell + 1] - grid.cellStart[cell];
      });
      m_LongCandidates.clear();
      for (const FiberPointGrid::LongSegment& s : grid.longSegments)
      {
        bool overlaps = true;
        for (int k = 0; k < 3 && overlaps; ++k)
          overlaps = std::max(s.from[k], s.to[k]) >= box[2 * k] && std::min(s.from[k], s.to[k]) <= box[2 * k + 1];
        if (overlaps && !set.Contains(s.fiber))
          m_LongCandidates.push_back(&s);
      }
      if (m_BoxCells.empty() && m_LongCandidates.empty())
        return;
      // The surface with its cells and locator built before threads share them.
      const vtkSmartPointer<vtkPolyData> surface = CorrectSelectionBoxPolyData(object);
      if (surface->NeedToBuildCells())
        surface->BuildCells();
      const auto tree = vtkSmartPointer<vtkOBBTree>::New();
      tree->SetDataSet(surface);
      tree->BuildLocator();
      double bounds[6];
      PaddedBounds(surface, bounds);
      const FiberLines lines(grid.polyData);
      const PointCoords coords(grid.polyData->GetPoints());
      const auto get = [&coords](long long id, double p[3]) { coords.GetOrZero(id, p); };

      // Points of a fiber not yet selected (before this test, or by the same thread) whose
      // segments cross the surface select it.
      const std::size_t numCells = m_BoxCells.size();
      const std::size_t blocks = (numCells + CellsPerBlock - 1) / CellsPerBlock;
      grid.WithCoords([&](const auto* xyz) {
        const auto testCells = [&](std::size_t block, FiberIdSet& into, vtkGenericCell* cell) {
          for (std::size_t i = block * CellsPerBlock, last = std::min(numCells, i + CellsPerBlock); i < last; ++i)
            grid.ForEachEntryOfCellInBox(xyz, m_BoxCells[i], box, [&](std::uint32_t e, const double*) {
              const std::uint32_t fiber = grid.entries[e] & FiberPointGrid::FiberMask;
              if (set.Contains(fiber) || into.Contains(fiber))
                return;
              const auto f = static_cast<vtkIdType>(fiber);
              if (SegmentNextToPointCrosses(lines.Ids(f), lines.Size(f), grid.PointId(e), grid.Place(e), get, tree, cell,
                                            bounds))
                into.Insert(fiber);
            });
        };
        WorkTeam& team = WorkTeam::Instance();
        if (m_SlotCells.size() < team.Slots())
        {
          m_SlotCells.resize(team.Slots());
          m_SlotCrossing.resize(team.Slots());
        }
        for (auto& cell : m_SlotCells)
          if (!cell)
            cell = vtkSmartPointer<vtkGenericCell>::New();
        // The long segments first (few), tested as the points' segments are.
        for (const FiberPointGrid::LongSegment* s : m_LongCandidates)
        {
          if (set.Contains(s->fiber))
            continue;
          double from[3] = {s->from[0], s->from[1], s->from[2]}, to[3] = {s->to[0], s->to[1], s->to[2]};
          if (SegmentMayTouchBox(from, to, bounds) && IsIntersected(tree, from, to, m_SlotCells[0]))
            set.Insert(s->fiber);
        }
        if (boxCellPoints < ParallelPointTest)
        {
          for (std::size_t block = 0; block < blocks; ++block)
            testCells(block, set, m_SlotCells[0]);
          return;
        }
        m_SlotUsed.assign(team.Slots(), 0);
        team.Run(
          blocks,
          [&](std::size_t block, unsigned int slot) {
            if (!m_SlotUsed[slot])
            {
              m_SlotCrossing[slot].Reset(set.Universe());
              m_SlotUsed[slot] = 1;
            }
            testCells(block, m_SlotCrossing[slot], m_SlotCells[slot]);
          });
        for (std::size_t slot = 0; slot < m_SlotCrossing.size(); ++slot)
          if (m_SlotUsed[slot])
            set |= m_SlotCrossing[slot];
      });
    }

    FiberIdSet SOFiltering::FibersTouchingTheBox(const FiberPointGrid& grid, const mitk::BoundingObject* object) const
    {
      SelectedByROIFiberIndexes selected;
      selected.Reset(grid.NumberOfFibers());
      FibersWithPointsInBox(grid, object, selected);
      EnhanceWithLineBasedResults(grid, object, selected.any);
      return selected.any;
    }
  } // namespace Fiber
} // namespace Orvek
