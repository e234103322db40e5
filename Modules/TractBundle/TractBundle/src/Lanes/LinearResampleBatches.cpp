#include "LinearResampleBatches.h"

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "LinearResampling.h"

#include <mitkException.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvek::Fiber
{
  struct LinearResampleBatches::Fibers
  {
    Fibers(vtkPolyData* polyData, double d)
      : lines(polyData), points(polyData ? polyData->GetPoints() : nullptr), distance(d), isa(BestLaneIsa())
    {
    }
    FiberLines lines;
    PointCoords points;
    ResampleDistance distance;
    LaneIsa isa;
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

  vtkIdType LinearResampleBatches::NumberOfFibers() const { return m_Fibers->lines.NumberOfCells(); }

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
  } // namespace

  void LinearResampleBatches::Walk(vtkIdType first, vtkIdType last, Scratch& scratch) const
  {
    const Fibers& f = *m_Fibers;
    Scratch::Data& s = *scratch.m_Data;
    s.first = first;
    s.end = first;
    const auto n = static_cast<size_t>(std::max<vtkIdType>(last - first, 0));
    const double distance = f.distance.distance;

    // Places sized from the fibers' lengths, as ResampleLinear sizes them.
    s.places.resize(n + 1);
    s.starts.resize(n);
    s.counts.resize(n + 1);
    s.places[0] = 0;
    vtkIdType longest = 0;
    for (size_t k = 0; k < n; ++k)
    {
      const vtkIdType i = first + static_cast<vtkIdType>(k);
      const vtkIdType size = f.lines.Size(i);
      const double room = std::min(FiberRoom(FiberLength(f.lines, f.points, i), size, distance), LargestPlace);
      s.places[k + 1] = s.places[k] + 3 * (static_cast<std::uint64_t>(room) + 1);
      s.starts[k] = s.places[k];
      longest = std::max(longest, size);
    }
    s.points.Resize(static_cast<size_t>(s.places[n]));
    s.staging.Reserve(longest);
    s.counts[0] = 0;

    // The callers use the points only: the lanes measure nothing.
    ResampleTarget target{s.points.Data(), s.places.data(), first, s.counts.data(), nullptr, {}, {}, 0, 0, false};
    WithTypedFibers(f.lines, f.points, [&](const auto* offsets, const auto* connectivity, const auto* coords) {
      ResampleLinearFibers(f.isa, offsets, connectivity, coords, f.points.Count(), f.distance, first, last,
                           s.staging, target);
    });
    LogResampleErrors(target.behind, target.missed);

    // A fiber that outgrew its place is walked again alone, with room for every point its walk
    // can keep, after the others.
    for (size_t k = 0; k < n; ++k)
    {
      const vtkIdType i = first + static_cast<vtkIdType>(k);
      if (s.counts[k + 1] == -2)
        RefuseEndlessWalk(i, distance);
      if (s.counts[k + 1] >= 0)
        continue;
      const vtkIdType size = f.lines.Size(i);
      const CellIds ids = f.lines.Ids(i);
      s.fiber.resize(3 * static_cast<size_t>(size));
      for (vtkIdType j = 0; j < size; ++j)
        f.points.GetOrZero(ids[j], s.fiber.data() + 3 * j);
      const double bound = ResampleWalkBound(s.fiber.data(), size, distance);
      if (!(bound <= 1.0e12))
        mitkThrow() << "Cannot resample fiber " << i << " linearly at a point distance of " << distance
                    << " mm: up to " << bound << " new points do not fit in memory";
      const auto room = static_cast<std::uint64_t>(bound);
      const std::uint64_t at = s.points.Size();
      s.points.Resize(static_cast<size_t>(at + 3 * (room + 1)));
      const std::uint64_t places[2] = {0, 3 * (room + 1)};
      ResampleTarget alone{s.points.Data() + at, places, i, s.counts.data() + k, nullptr, {}, {}, 0, 0, false};
      WithTypedFibers(f.lines, f.points, [&](const auto* offsets, const auto* connectivity, const auto* coords) {
        ResampleLinearFibers(f.isa, offsets, connectivity, coords, f.points.Count(), f.distance, i, i + 1,
                             s.staging, alone);
      });
      LogResampleErrors(alone.behind, alone.missed);
      if (s.counts[k + 1] < 0)
        RefuseEndlessWalk(i, distance);
      s.starts[k] = at;
    }
    s.end = last;
  }
} // namespace Orvek::Fiber
