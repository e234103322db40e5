/*
 * Turns a bitmask of selected fiber cells into flat segment index pairs, point counts or runs of
 * consecutive point ids. Bit b of word w stands for cell 64*w+b. It also maintains two per-cell
 * caches that rebuild only when their source arrays change. ConsecutiveRuns records, for each cell
 * whose point ids run consecutively, the first id. AppendSegmentIndices uses that to write pairs
 * without reading connectivity, and AppendFiberStrips needs it. FiberBoxes keeps float bounding
 * boxes per cell. Other functions build point-to-fiber and fiber-end tables, find the longest
 * segment and join segment pairs back into polylines.
 */
#include "FiberIndexKernels.h"

#include "FiberKernels.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Orvek::Fiber::FiberLines;
using Orvek::Fiber::PointCoords;

namespace
{
  // At most this many parallel chunks of at least MinChunkWords words each.
  constexpr std::size_t MaxChunks = 512;
  constexpr std::size_t MinChunkWords = 64;
  // Segment total from which AppendSegmentIndices fills its chunks on the work team instead of in
  // a loop.
  constexpr std::uint64_t ParallelSegments = std::uint64_t(1) << 22;
  // Cells per work-team item of the runs table.
  constexpr vtkIdType RunsCells = 1 << 14;

  // Words past the last cell are ignored; e.g. 130 cells need (130+63)/64 = 3 words even when
  // numWords is larger.
  std::size_t UsableWords(const FiberLines& lines, std::size_t numWords)
  {
    const std::size_t cells = static_cast<std::size_t>(lines.NumberOfCells());
    return std::min(numWords, (cells + 63) / 64);
  }

  // Writes the pairs (f, f+1), (f+1, f+2), ... of a fiber of segments+1 consecutive points.
  unsigned int* WriteRunPairs(unsigned int* o, std::uint32_t f, vtkIdType segments)
  {
    vtkIdType e = 0;
#if defined(__SSE2__)
    // Lanes hold f, f+1, f+1, f+2 from low to high: two pairs per 128-bit store, and adding 2 to
    // every lane advances both. For segments=3 the vector loop writes the pairs for e=0 and 1, and
    // the scalar loop writes (f+2, f+3). Zero or negative segments write nothing.
    __m128i pair = _mm_set_epi32(static_cast<int>(f + 2), static_cast<int>(f + 1), static_cast<int>(f + 1),
                                 static_cast<int>(f));
    const __m128i two = _mm_set1_epi32(2);
    for (; e + 2 <= segments; e += 2, o += 4)
    {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), pair);
      pair = _mm_add_epi32(pair, two);
    }
#endif
    for (; e < segments; ++e)
    {
      *o++ = static_cast<unsigned int>(f + e);
      *o++ = static_cast<unsigned int>(f + e + 1);
    }
    return o;
  }

  // Calls f(cell) for the set bits of words[begin, end) that name existing cells.
  template <typename F>
  void ForEachSetCell(const std::uint64_t* words, std::size_t begin, std::size_t end, vtkIdType numCells, F&& f)
  {
    for (std::size_t w = begin; w < end; ++w)
    {
      std::uint64_t bits = words[w];
      while (bits)
      {
        // __builtin_ctzll gives the lowest set bit and bits &= bits-1 clears it, so cells arrive
        // in ascending order. Bits beyond numCells in the last word are dropped by the check
        // below.
        const vtkIdType cell = static_cast<vtkIdType>((w << 6) + static_cast<std::size_t>(__builtin_ctzll(bits)));
        bits &= bits - 1;
        if (cell < numCells)
          f(cell);
      }
    }
  }

  // SegmentsToLines with ids stored in Array (vtkTypeInt32Array or vtkTypeInt64Array).
  template <typename Array>
  void JoinSegments(const Orvek::Fiber::SegmentIndexList& segments, vtkCellArray& lines)
  {
    using Value = typename Array::ValueType;
    auto offsets = vtkSmartPointer<Array>::New();
    auto connectivity = vtkSmartPointer<Array>::New();
    const std::size_t numSegments = segments.size() / 2;
    connectivity->Allocate(static_cast<vtkIdType>(segments.size()));
    offsets->InsertNextValue(0);
    for (std::size_t s = 0; s < numSegments; ++s)
    {
      const unsigned int first = segments[2 * s];
      // A pair starts a new line unless its first index equals the previous pair's second. E.g.
      // (3,4),(4,5),(9,10) give connectivity 3,4,5,9,10 with offsets 0,3,5. An empty list leaves
      // only offset 0, i.e. no lines.
      if (s == 0 || first != segments[2 * s - 1])
      {
        if (s > 0)
          offsets->InsertNextValue(static_cast<Value>(connectivity->GetNumberOfValues()));
        connectivity->InsertNextValue(static_cast<Value>(first));
      }
      connectivity->InsertNextValue(static_cast<Value>(segments[2 * s + 1]));
    }
    if (numSegments > 0)
      offsets->InsertNextValue(static_cast<Value>(connectivity->GetNumberOfValues()));
    lines.SetData(offsets, connectivity);
  }
} // namespace

namespace Orvek
{
  namespace Fiber
  {
    void FiberStrips::ToSegments(SegmentIndexList& out) const
    {
      // Each run k adds counts[k]-1 pairs starting at firsts[k], written back to back into the
      // buffer sized by Segments().
      out.resize(2 * Segments());
      unsigned int* o = out.data();
      for (std::size_t k = 0; k < counts.size(); ++k)
        o = WriteRunPairs(o, static_cast<std::uint32_t>(firsts[k]), counts[k] - 1);
    }

    void BuildPointFiberTable(vtkPolyData* fibers, std::vector<std::uint32_t>& table)
    {
      const vtkIdType numPoints = fibers ? fibers->GetNumberOfPoints() : 0;
      table.assign(static_cast<std::size_t>(numPoints), NoFiber);
      if (numPoints == 0)
        return;
      FiberLines lines(fibers);
      // Walking cells from last to first leaves a point shared by several cells mapped to the
      // lowest cell index. Out-of-range ids are skipped, and points used by no cell keep NoFiber.
      for (vtkIdType cell = lines.NumberOfCells() - 1; cell >= 0; --cell)
      {
        const auto ids = lines.Ids(cell);
        for (vtkIdType j = 0, n = lines.Size(cell); j < n; ++j)
          if (ids[j] >= 0 && ids[j] < numPoints)
            table[static_cast<std::size_t>(ids[j])] = static_cast<std::uint32_t>(cell);
      }
    }

    void BuildFiberEndTable(vtkPolyData* fibers, std::vector<std::uint32_t>& ends)
    {
      FiberLines lines(fibers);
      const vtkIdType numCells = lines.NumberOfCells();
      ends.resize(2 * static_cast<std::size_t>(numCells));
      // Each cell writes only its own two slots, so blocks never overlap. An empty cell gets
      // NoFiber at both ends.
      RunBlocks(static_cast<std::size_t>(numCells), std::size_t(1) << 16, [&](std::size_t begin, std::size_t end, unsigned int) {
        for (vtkIdType cell = static_cast<vtkIdType>(begin); cell < static_cast<vtkIdType>(end); ++cell)
        {
          const vtkIdType n = lines.Size(cell);
          const auto ids = lines.Ids(cell);
          ends[2 * static_cast<std::size_t>(cell)] = n > 0 ? static_cast<std::uint32_t>(ids[0]) : NoFiber;
          ends[2 * static_cast<std::size_t>(cell) + 1] = n > 0 ? static_cast<std::uint32_t>(ids[n - 1]) : NoFiber;
        }
      });
    }

    std::uint64_t AppendSegmentIndices(vtkPolyData* fibers, const std::uint64_t* words, std::size_t numWords,
                                       SegmentIndexList& out, const ConsecutiveRuns* runs)
    {
      FiberLines lines(fibers);
      const vtkIdType numCells = lines.NumberOfCells();
      const std::size_t usable = UsableWords(lines, numWords);
      // E.g. 100000 usable words give 196 words per chunk and 511 chunks. 10 words give one chunk
      // of the 64-word minimum. The chunk count never exceeds MaxChunks.
      const std::size_t chunkWords = std::max(MinChunkWords, (usable + MaxChunks - 1) / MaxChunks);
      const std::size_t chunks = (usable + chunkWords - 1) / chunkWords;
      if (chunks == 0)
        return 0;

      // Pass 1: segments and points per chunk (a scan of the words, cheap).
      std::array<std::uint64_t, MaxChunks + 1> segments{};
      std::array<std::uint64_t, MaxChunks> points{};
      for (long long c = 0; c < static_cast<long long>(chunks); ++c)
      {
        std::uint64_t s = 0, p = 0;
        const std::size_t begin = static_cast<std::size_t>(c) * chunkWords;
        ForEachSetCell(words, begin, std::min(usable, begin + chunkWords), numCells, [&](vtkIdType cell) {
          const vtkIdType n = lines.Size(cell);
          p += static_cast<std::uint64_t>(n);
          if (n >= 2)
            s += static_cast<std::uint64_t>(n - 1);
        });
        // Chunk c's count goes to slot c+1, so the prefix sum below turns segments[c] into chunk
        // c's first pair and segments[chunks] into the total.
        segments[static_cast<std::size_t>(c) + 1] = s;
        points[static_cast<std::size_t>(c)] = p;
      }
      std::uint64_t totalPoints = 0;
      for (std::size_t c = 0; c < chunks; ++c)
      {
        segments[c + 1] += segments[c];
        totalPoints += points[c];
      }

      // Pass 2: each chunk writes its own range.
      const std::size_t base = out.size();
      // New pairs go after what out already holds. Pass 2 writes exactly the counts found in pass
      // 1, so both passes must agree on which cells give segments.
      const std::size_t needed = base + 2 * static_cast<std::size_t>(segments[chunks]);
      // Grow with headroom: lists of nearly the same size are rebuilt in the same storage.
      if (needed > out.capacity())
        out.reserve(std::max(needed + needed / 4, out.capacity() + out.capacity() / 2));
      out.resize(needed);
      unsigned int* data = out.data() + base;
      // Run starts are used only when the cache was built for this many cells; otherwise ids are
      // copied pair by pair.
      const std::uint32_t* first =
        runs && runs->Size() == static_cast<std::size_t>(numCells) ? runs->Data() : nullptr;
      lines.Typed([&, first](const auto* offsets, const auto* connectivity) {
        const auto fill = [&](std::size_t c, unsigned int) {
          // Chunks write disjoint ranges fixed by the prefix sum, so they can be filled in any
          // order or in parallel.
          unsigned int* o = data + 2 * segments[c];
          const std::size_t begin = c * chunkWords;
          ForEachSetCell(words, begin, std::min(usable, begin + chunkWords), numCells, [&](vtkIdType cell) {
            const auto b = offsets[cell];
            const vtkIdType n = static_cast<vtkIdType>(offsets[cell + 1] - b);
            if (n < 2)
              return;
            // The run start yields the same pairs as the copy loop without touching connectivity.
            if (first && first[cell] != NoFiber)
              o = WriteRunPairs(o, first[cell], n - 1);
            else
              for (vtkIdType e = 0; e + 1 < n; ++e)
              {
                *o++ = static_cast<unsigned int>(connectivity[b + e]);
                *o++ = static_cast<unsigned int>(connectivity[b + e + 1]);
              }
          });
        };
        // Threads only for lists large enough to be bound by memory bandwidth rather than start-up.
        if (segments[chunks] >= ParallelSegments)
          WorkTeam::Instance().Run(chunks, fill);
        else
          for (std::size_t c = 0; c < chunks; ++c)
            fill(c, 0);
      });
      // Counts the points of every selected cell, including cells of fewer than two points that
      // add no segments.
      return totalPoints;
    }

    void ConsecutiveRuns::Update(vtkPolyData* fibers)
    {
      vtkCellArray* cells = fibers ? fibers->GetLines() : nullptr;
      const void* connectivity = cells ? cells->GetConnectivityArray()->GetVoidPointer(0) : nullptr;
      const vtkIdType numIds = cells ? cells->GetNumberOfConnectivityIds() : 0;
      // The cell array does not count changes of its id arrays: take theirs too.
      const vtkMTimeType stamp =
        cells ? std::max({cells->GetMTime(), cells->GetConnectivityArray()->GetMTime(), cells->GetOffsetsArray()->GetMTime()})
              : 0;
      // Reuses the table only when the same cell array, connectivity storage, newest modification
      // time and id count are seen again. A null m_Source means it was never built.
      if (m_Source && cells == m_Source && connectivity == m_Connectivity && stamp == m_Stamp && numIds == m_NumIds)
        return;
      FiberLines lines(fibers);
      const vtkIdType numCells = lines.NumberOfCells();
      m_First.resize(static_cast<std::size_t>(numCells));
      std::uint32_t* first = m_First.data();
      lines.Typed([&](const auto* offsets, const auto* ids) {
        const auto check = [&](std::size_t item, unsigned int) {
          const vtkIdType last = std::min<vtkIdType>(numCells, static_cast<vtkIdType>(item + 1) * RunsCells);
          for (vtkIdType cell = static_cast<vtkIdType>(item) * RunsCells; cell < last; ++cell)
          {
            const long long b = static_cast<long long>(offsets[cell]);
            const long long n = static_cast<long long>(offsets[cell + 1]) - b;
            // Empty cells get f = -1 and so NoFiber.
            const long long f = n > 0 ? static_cast<long long>(ids[b]) : -1;
            // Ids that fit the 32-bit index list unchanged.
            bool consecutive = f >= 0 && f + n - 1 < static_cast<long long>(NoFiber);
            for (long long e = 1; consecutive && e < n; ++e)
              consecutive = static_cast<long long>(ids[b + e]) == f + e;
            first[cell] = consecutive ? static_cast<std::uint32_t>(f) : NoFiber;
          }
        };
        // Rounded up, e.g. 40000 cells make 3 items of 16384.
        const std::size_t items = static_cast<std::size_t>((numCells + RunsCells - 1) / RunsCells);
        WorkTeam::Instance().Run(items, check);
      });
      // With no lines, this object's own address is stored so that the empty state also counts as
      // built.
      m_Source = cells ? static_cast<const void*>(cells) : static_cast<const void*>(this);
      m_Connectivity = connectivity;
      m_Stamp = stamp;
      m_NumIds = numIds;
    }

    void FiberBoxes::Update(vtkPolyData* fibers)
    {
      vtkPoints* points = fibers ? fibers->GetPoints() : nullptr;
      vtkCellArray* cells = fibers ? fibers->GetLines() : nullptr;
      const void* coordinates = points ? points->GetData()->GetVoidPointer(0) : nullptr;
      const void* connectivity = cells ? cells->GetConnectivityArray()->GetVoidPointer(0) : nullptr;
      // Neither the points nor the cell array count changes of their arrays: take those too.
      const vtkMTimeType stamp =
        std::max({points ? std::max(points->GetMTime(), points->GetData()->GetMTime()) : vtkMTimeType(0),
                  cells ? std::max({cells->GetMTime(), cells->GetConnectivityArray()->GetMTime(),
                                    cells->GetOffsetsArray()->GetMTime()})
                        : vtkMTimeType(0)});
      // Unlike ConsecutiveRuns, this keys on the polydata pointer plus the points and connectivity
      // storage.
      if (m_Source && fibers == m_Source && coordinates == m_Points && connectivity == m_Lines && stamp == m_Stamp)
        return;
      const FiberLines lines(fibers);
      const PointCoords coords(points);
      const vtkIdType numCells = lines.NumberOfCells();
      m_Boxes.resize(6 * static_cast<std::size_t>(numCells));
      float* boxes = m_Boxes.data();
      WithTypedFibers(lines, coords, [&](const auto* offsets, const auto* ids, const auto* xyz) {
        RunBlocks(static_cast<std::size_t>(numCells), std::size_t(1) << 12, [&](std::size_t begin, std::size_t end, unsigned int) {
          for (std::size_t cell = begin; cell < end; ++cell)
          {
            double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
            bool nan = false;
            for (auto k = offsets[cell]; k < offsets[cell + 1]; ++k)
            {
              double p[3] = {0, 0, 0};
              // An id outside the point range counts as the origin.
              if (ids[k] >= 0 && ids[k] < coords.Count())
                for (int a = 0; a < 3; ++a)
                  p[a] = static_cast<double>(xyz[3 * static_cast<std::size_t>(ids[k]) + a]);
              for (int a = 0; a < 3; ++a)
              {
                // p != p holds only for NaN; one NaN coordinate turns the whole box into NaN.
                nan = nan || p[a] != p[a];
                lo[a] = p[a] < lo[a] ? p[a] : lo[a];
                hi[a] = p[a] > hi[a] ? p[a] : hi[a];
              }
            }
            // A cell without points keeps lo at +inf and hi at -inf, an inverted box.
            float* box = boxes + 6 * cell;
            for (int a = 0; a < 3; ++a)
            {
              // Floats that hold the bounds: rounded outwards.
              float l = static_cast<float>(lo[a]), h = static_cast<float>(hi[a]);
              // The double-to-float cast may round inwards; one float step outward keeps the box
              // around the exact bounds. E.g. float(0.1) is slightly above 0.1, so lo steps down.
              if (static_cast<double>(l) > lo[a])
                l = std::nextafter(l, -INFINITY);
              if (static_cast<double>(h) < hi[a])
                h = std::nextafter(h, INFINITY);
              box[2 * a] = nan ? NAN : l;
              box[2 * a + 1] = nan ? NAN : h;
            }
          }
        });
      });
      m_Source = fibers;
      m_Points = coordinates;
      m_Lines = connectivity;
      m_Stamp = stamp;
    }

    bool AppendFiberStrips(vtkPolyData* fibers, const std::uint64_t* words, std::size_t numWords,
                           const ConsecutiveRuns& runs, std::vector<int>& firsts, std::vector<int>& counts)
    {
      FiberLines lines(fibers);
      const vtkIdType numCells = lines.NumberOfCells();
      // Runs must have been built for this cell count, or no strip is produced.
      if (runs.Size() != static_cast<std::size_t>(numCells))
        return false;
      const std::uint32_t* first = runs.Data();
      bool ok = true;
      lines.Typed([&](const auto* offsets, const auto*) {
        ForEachSetCell(words, 0, UsableWords(lines, numWords), numCells, [&](vtkIdType cell) {
          const long long n = static_cast<long long>(offsets[cell + 1] - offsets[cell]);
          if (n < 2)
            return;
          const std::uint32_t f = first ? first[cell] : NoFiber;
          // The call fails if any selected cell of two or more points is not a consecutive run, or
          // if f + n exceeds INT_MAX. Strips pushed before that point remain in firsts and counts.
          if (f == NoFiber || static_cast<long long>(f) + n > INT_MAX)
          {
            ok = false;
            return;
          }
          firsts.push_back(static_cast<int>(f));
          counts.push_back(static_cast<int>(n));
        });
      });
      return ok;
    }

    std::uint64_t CountFiberPoints(vtkPolyData* fibers, const std::uint64_t* words, std::size_t numWords)
    {
      FiberLines lines(fibers);
      std::uint64_t total = 0;
      // Adds the full point count of every selected cell that exists.
      ForEachSetCell(words, 0, UsableWords(lines, numWords), lines.NumberOfCells(),
                     [&](vtkIdType cell) { total += static_cast<std::uint64_t>(lines.Size(cell)); });
      return total;
    }

    double LongestSegmentLength(vtkPolyData* fibers)
    {
      if (!fibers || fibers->GetNumberOfPoints() == 0)
        return 0;
      FiberLines lines(fibers);
      PointCoords coords(fibers->GetPoints());
      const vtkIdType numCells = lines.NumberOfCells();
      // One running maximum per work-team slot keeps threads from sharing a value. Squared lengths
      // are compared and a single square root is taken at the end.
      std::vector<double> longest2(WorkTeam::Instance().Slots(), 0.0); // per slot
      RunBlocks(static_cast<std::size_t>(numCells), std::size_t(1) << 14, [&](std::size_t begin, std::size_t end, unsigned int slot) {
        double& longest = longest2[slot];
        for (vtkIdType cell = static_cast<vtkIdType>(begin); cell < static_cast<vtkIdType>(end); ++cell)
        {
          const auto ids = lines.Ids(cell);
          double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
          for (vtkIdType j = 0, n = lines.Size(cell); j < n; ++j)
          {
            // A point id that fails Valid is taken as the origin, so its segments measure distance
            // to (0,0,0).
            if (coords.Valid(ids[j]))
              coords.Get(ids[j], b);
            else
              b[0] = b[1] = b[2] = 0;
            if (j > 0)
            {
              const double d2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
              // A segment to a point at infinity (a damaged file) reaches no box: it is left out.
              if (d2 > longest && std::isfinite(d2))
                longest = d2;
            }
            a[0] = b[0]; a[1] = b[1]; a[2] = b[2];
          }
        }
      });
      // The maximum over all slots; with no segments every slot stays 0 and so does the result.
      return std::sqrt(*std::max_element(longest2.begin(), longest2.end()));
    }

    void SegmentsToLines(const SegmentIndexList& segments, vtkCellArray& lines)
    {
      // 64-bit id arrays are used only when some index exceeds INT32_MAX; otherwise the smaller
      // 32-bit arrays hold the lines.
      const bool wide = !segments.empty() && *std::max_element(segments.begin(), segments.end()) > INT32_MAX;
      if (wide)
        JoinSegments<vtkTypeInt64Array>(segments, lines);
      else
        JoinSegments<vtkTypeInt32Array>(segments, lines);
    }
  } // namespace Fiber
} // namespace Orvek
