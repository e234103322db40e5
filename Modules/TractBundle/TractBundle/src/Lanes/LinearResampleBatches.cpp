#include "LinearResampleBatches.h"

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "LinearResampling.h"
#include "SplineResampling.h"

#include <mitkException.h>
#include <mitkFilteredFiberBundle.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace Orvek::Fiber
{
  struct LinearResampleBatches::Fibers
  {
    // The fibers of one poly data, walked where they are.
    Fibers(vtkPolyData* polyData, double d)
      : lines(polyData), points(polyData ? polyData->GetPoints() : nullptr), distance(d), isa(BestLaneIsa()),
        numFibers(lines.NumberOfCells()), sourcePoints(static_cast<std::uint64_t>(lines.NumberOfIds()))
    {
    }

    // The fibers the bundles show, copied a batch at a time before the walk.
    Fibers(const std::vector<const mitk::FilteredFiberBundle*>& bundles, float spline, double d)
      : lines(nullptr), points(nullptr), distance(d), isa(BestLaneIsa()), staged(true), splineDistance(spline)
    {
      for (const mitk::FilteredFiberBundle* bundle : bundles)
      {
        auto part = std::make_unique<Part>(bundle);
        part->first = numFibers;
        numFibers += static_cast<vtkIdType>(part->shown.count);
        for (size_t k = 0; k < part->shown.count; ++k)
          sourcePoints += static_cast<std::uint64_t>(part->source.lines.Size(part->shown.cells[k]));
        parts.push_back(std::move(part));
      }
    }

    // A bundle's shown cells; fiber first + k of the batches is cell shown[k].
    struct Part
    {
      explicit Part(const mitk::FilteredFiberBundle* bundle)
        : source(bundle->GetFiberPolyData(), nullptr), shown(bundle->ShownCells())
      {
      }
      FiberSource source;
      CellList shown;
      vtkIdType first = 0;
    };

    FiberLines lines;
    PointCoords points;
    ResampleDistance distance;
    LaneIsa isa;
    bool staged = false;
    float splineDistance = 0;
    std::vector<std::unique_ptr<Part>> parts; // a part never moves: its source points into itself
    vtkIdType numFibers = 0;
    std::uint64_t sourcePoints = 0;
  };

  struct LinearResampleBatches::Scratch::Data
  {
    vtkIdType first = 0;
    vtkIdType end = 0;
    // Fiber first + k has its points at points[starts[k]] (its place, or where it was walked
    // again when the place was too small) and counts[k + 1] of them.
    RawBuffer<float> points;
    std::vector<std::uint64_t> places;
    std::vector<std::uint64_t> starts;
    std::vector<IdValue> counts;
    ResampleStaging staging;
    std::vector<double> fiber;
    // Staged fibers: fiber first + k has the points [starts[k], starts[k + 1]) of the input as
    // copied, then of the spline samples when there are any, walked with the identity ids.
    RawBuffer<float> input;
    std::vector<IdValue> inputStarts;
    RawBuffer<float> splined;
    std::vector<IdValue> splinedStarts;
    std::vector<IdValue> identity;
    SplineScratch spline;
    std::vector<std::pair<const Fibers::Part*, vtkIdType>> cells;
    std::vector<int> resolutions;

    void Empty() { end = first; }
  };

  LinearResampleBatches::Scratch::Scratch() : m_Data(std::make_unique<Data>()) {}
  LinearResampleBatches::Scratch::~Scratch() = default;
  LinearResampleBatches::Scratch::Scratch(Scratch&&) noexcept = default;
  LinearResampleBatches::Scratch& LinearResampleBatches::Scratch::operator=(Scratch&&) noexcept = default;

  vtkIdType LinearResampleBatches::Scratch::First() const { return m_Data->first; }
  vtkIdType LinearResampleBatches::Scratch::End() const { return m_Data->end; }

  const float* LinearResampleBatches::Scratch::Points(vtkIdType i) const
  {
    return m_Data->points.Data() + m_Data->starts[static_cast<size_t>(i - m_Data->first)];
  }

  vtkIdType LinearResampleBatches::Scratch::Count(vtkIdType i) const
  {
    return static_cast<vtkIdType>(m_Data->counts[static_cast<size_t>(i - m_Data->first) + 1]);
  }

  LinearResampleBatches::LinearResampleBatches(vtkPolyData* fibers, double distance)
    : m_Fibers(std::make_unique<const Fibers>(fibers, distance))
  {
  }

  LinearResampleBatches::~LinearResampleBatches() = default;

  LinearResampleBatches::LinearResampleBatches(const std::vector<const mitk::FilteredFiberBundle*>& bundles,
                                               float splineDistance, double distance)
    : m_Fibers(std::make_unique<const Fibers>(bundles, splineDistance, distance))
  {
  }

  vtkIdType LinearResampleBatches::NumberOfFibers() const { return m_Fibers->numFibers; }

  std::uint64_t LinearResampleBatches::NumberOfSourcePoints() const { return m_Fibers->sourcePoints; }

  namespace
  {
    // Most room given to a fiber at first: a longer walk is stopped there and done again alone
    // with room for every point it can keep. Pages of the room are touched only as written.
    constexpr double LargestPlace = double(1 << 22);

    [[noreturn]] void RefuseEndlessWalk(vtkIdType fiber, double distance)
    {
      mitkThrow() << "Cannot resample fiber " << fiber << " linearly at a point distance of " << distance
                  << " mm: its walk does not end (the distance is below the precision of its points)";
    }

    // Where a batch's walk writes: fiber k of the batch has its points at points[starts[k]] (its
    // place, or where it was walked again) and counts[k + 1] of them.
    struct BatchTarget
    {
      RawBuffer<float>& points;
      std::vector<std::uint64_t>& places;
      std::vector<std::uint64_t>& starts;
      std::vector<IdValue>& counts;
      std::vector<double>& fiber; // a fiber's points as doubles, for its walk alone
      ResampleStaging& staging;
    };

    // Walks the n fibers of a batch (fiber `first` + k is the kernel's fiber `base` + k): into
    // places sized from their lengths, as ResampleLinear sizes them, then each fiber that
    // outgrew its place again alone, with room for every point its walk can keep.
    // measure(k) gives fiber k's length and point count, walk(from, to, target) runs the lane
    // kernel over the kernel's fibers [from, to), doubles(k, points) copies fiber k's points.
    template <typename Measure, typename WalkFibers, typename Doubles>
    void WalkBatch(vtkIdType first, size_t n, vtkIdType base, double distance, BatchTarget t, Measure measure,
                   WalkFibers walk, Doubles doubles)
    {
      t.places.resize(n + 1);
      t.starts.resize(n);
      t.counts.resize(n + 1);
      t.places[0] = 0;
      vtkIdType longest = 0;
      for (size_t k = 0; k < n; ++k)
      {
        const auto [length, size] = measure(k);
        const double room = std::min(FiberRoom(length, size, distance), LargestPlace);
        t.places[k + 1] = t.places[k] + 3 * (static_cast<std::uint64_t>(room) + 1);
        t.starts[k] = t.places[k];
        longest = std::max(longest, size);
      }
      t.points.Resize(static_cast<size_t>(t.places[n]));
      t.staging.Reserve(longest);
      t.counts[0] = 0;

      // The callers use the points only: the lanes measure nothing.
      ResampleTarget target{t.points.Data(), t.places.data(), base, t.counts.data(), nullptr, {}, {}, 0, 0, false};
      walk(base, base + static_cast<vtkIdType>(n), target);
      LogResampleErrors(target.behind, target.missed);

      for (size_t k = 0; k < n; ++k)
      {
        const vtkIdType i = first + static_cast<vtkIdType>(k);
        if (t.counts[k + 1] == -2)
          RefuseEndlessWalk(i, distance);
        if (t.counts[k + 1] >= 0)
          continue;
        const vtkIdType size = doubles(k, t.fiber);
        const double bound = ResampleWalkBound(t.fiber.data(), size, distance);
        if (!(bound <= 1.0e12))
          mitkThrow() << "Cannot resample fiber " << i << " linearly at a point distance of " << distance
                      << " mm: up to " << bound << " new points do not fit in memory";
        const auto room = static_cast<std::uint64_t>(bound);
        const std::uint64_t at = t.points.Size();
        t.points.Resize(static_cast<size_t>(at + 3 * (room + 1)));
        const std::uint64_t places[2] = {0, 3 * (room + 1)};
        const vtkIdType alone = base + static_cast<vtkIdType>(k);
        ResampleTarget target{t.points.Data() + at, places, alone, t.counts.data() + k, nullptr, {}, {}, 0, 0, false};
        walk(alone, alone + 1, target);
        LogResampleErrors(target.behind, target.missed);
        if (t.counts[k + 1] < 0)
          RefuseEndlessWalk(i, distance);
        t.starts[k] = at;
      }
    }
  } // namespace

  void LinearResampleBatches::Walk(vtkIdType first, vtkIdType last, Scratch& scratch) const
  {
    const Fibers& f = *m_Fibers;
    Scratch::Data& s = *scratch.m_Data;
    if (f.staged)
      return WalkStaged(first, last, scratch);
    s.first = first;
    s.end = first;
    const auto n = static_cast<size_t>(std::max<vtkIdType>(last - first, 0));
    WithTypedFibers(f.lines, f.points, [&](const auto* offsets, const auto* connectivity, const auto* coords) {
      WalkBatch(
        first, n, first, f.distance.distance, {s.points, s.places, s.starts, s.counts, s.fiber, s.staging},
        [&](size_t k) {
          const vtkIdType i = first + static_cast<vtkIdType>(k);
          return std::pair<float, vtkIdType>(FiberLength(f.lines, f.points, i), f.lines.Size(i));
        },
        [&](vtkIdType from, vtkIdType to, ResampleTarget& target) {
          ResampleLinearFibers(f.isa, offsets, connectivity, coords, f.points.Count(), f.distance, from, to,
                               s.staging, target);
        },
        [&](size_t k, std::vector<double>& points) {
          const vtkIdType i = first + static_cast<vtkIdType>(k);
          const vtkIdType size = f.lines.Size(i);
          const CellIds ids = f.lines.Ids(i);
          points.resize(3 * static_cast<size_t>(size));
          for (vtkIdType j = 0; j < size; ++j)
            f.points.GetOrZero(ids[j], points.data() + 3 * j);
          return size;
        });
    });
    s.end = last;
  }

  void LinearResampleBatches::WalkStaged(vtkIdType first, vtkIdType last, Scratch& scratch) const
  {
    const Fibers& f = *m_Fibers;
    Scratch::Data& s = *scratch.m_Data;
    s.first = first;
    s.end = first;
    const auto n = static_cast<size_t>(std::max<vtkIdType>(last - first, 0));

    // The fibers' points as MergeShownFibers copies them, one after the other.
    auto part = std::upper_bound(f.parts.begin(), f.parts.end(), first,
                                 [](vtkIdType i, const std::unique_ptr<Fibers::Part>& p) { return i < p->first; });
    std::vector<std::pair<const Fibers::Part*, vtkIdType>>& cells = s.cells;
    cells.resize(n);
    s.inputStarts.resize(n + 1);
    s.inputStarts[0] = 0;
    for (size_t k = 0; k < n; ++k)
    {
      const vtkIdType i = first + static_cast<vtkIdType>(k);
      while (part == f.parts.begin() || i >= (*(part - 1))->first + static_cast<vtkIdType>((*(part - 1))->shown.count))
        ++part;
      const Fibers::Part& p = **(part - 1);
      cells[k] = {&p, p.shown.cells[static_cast<size_t>(i - p.first)]};
      s.inputStarts[k + 1] = s.inputStarts[k] + p.source.lines.Size(cells[k].second);
    }
    s.input.Resize(3 * static_cast<size_t>(s.inputStarts[n]));
    for (size_t k = 0; k < n; ++k)
      CopyFiber(cells[k].first->source, cells[k].second, s.input.Data() + 3 * s.inputStarts[k], nullptr);

    // Along a spline first: each fiber as ResampleSpline samples it, from its length as the
    // merged bundle measures it.
    const float* coords = s.input.Data();
    const IdValue* starts = s.inputStarts.data();
    if (f.splineDistance > 0)
    {
      std::vector<int>& resolutions = s.resolutions;
      resolutions.resize(n);
      s.splinedStarts.resize(n + 1);
      s.splinedStarts[0] = 0;
      for (size_t k = 0; k < n; ++k)
      {
        const auto m = static_cast<vtkIdType>(s.inputStarts[k + 1] - s.inputStarts[k]);
        const float length = PolylineLength(ConsecutiveIds{}, m, coords + 3 * s.inputStarts[k], m);
        resolutions[k] = m >= 2 ? SplineResolution(length, f.splineDistance) : 0;
        s.splinedStarts[k + 1] = s.splinedStarts[k] + (resolutions[k] > 0 ? SplineSampleCount(resolutions[k]) : m);
      }
      s.splined.Resize(3 * static_cast<size_t>(s.splinedStarts[n]));
      const SplineShape shape;
      for (size_t k = 0; k < n; ++k)
      {
        const float* from = coords + 3 * s.inputStarts[k];
        float* to = s.splined.Data() + 3 * s.splinedStarts[k];
        const auto m = static_cast<vtkIdType>(s.inputStarts[k + 1] - s.inputStarts[k]);
        if (resolutions[k] > 0)
        {
          s.spline.Reserve(m);
          SampleSpline(from, m, resolutions[k], shape, s.spline, to);
        }
        else if (m > 0)
          std::memcpy(to, from, 3 * static_cast<size_t>(m) * sizeof(float));
      }
      coords = s.splined.Data();
      starts = s.splinedStarts.data();
    }

    // The walk over the staged points, with the identity ids.
    const IdValue total = starts[n];
    if (s.identity.size() < static_cast<size_t>(total))
    {
      const size_t had = s.identity.size();
      s.identity.resize(static_cast<size_t>(total));
      std::iota(s.identity.begin() + static_cast<std::ptrdiff_t>(had), s.identity.end(), static_cast<IdValue>(had));
    }
    auto size = [&](size_t k) { return static_cast<vtkIdType>(starts[k + 1] - starts[k]); };
    WalkBatch(
      first, n, 0, f.distance.distance, {s.points, s.places, s.starts, s.counts, s.fiber, s.staging},
      [&](size_t k) {
        return std::pair<float, vtkIdType>(PolylineLength(ConsecutiveIds{}, size(k), coords + 3 * starts[k], size(k)),
                                           size(k));
      },
      [&](vtkIdType from, vtkIdType to, ResampleTarget& target) {
        ResampleLinearFibers(f.isa, starts, s.identity.data(), coords, static_cast<vtkIdType>(total), f.distance, from,
                             to, s.staging, target);
      },
      [&](size_t k, std::vector<double>& points) {
        points.assign(coords + 3 * starts[k], coords + 3 * starts[k + 1]);
        return size(k);
      });
    s.end = last;
  }
} // namespace Orvek::Fiber
