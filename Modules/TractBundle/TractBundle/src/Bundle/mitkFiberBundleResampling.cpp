#include "mitkFiberBundle.h"

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "LinearResampling.h"
#include "SplineResampling.h"

#include <OrvekWorkTeam.h>
#include <mitkException.h>
#include <mitkLogMacros.h>
#include <mitkNumericTypes.h>
#include <mitkProgressBar.h>

#include <boost/timer/progress_display.hpp>


#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

using namespace Orvek::Fiber;

namespace
{
  constexpr vtkIdType BatchSize = 20000;

  // What one thread of the spline resampling reuses from fiber to fiber.
  struct alignas(64) SplineSlot
  {
    std::vector<float> points;
    SplineScratch spline;
    std::vector<double> directions; // the orientation colours' scratch

    void Reserve(vtkIdType n)
    {
      if (points.size() < 3 * static_cast<size_t>(n))
        points.resize(3 * static_cast<size_t>(n));
      spline.Reserve(n);
    }
  };

  // Places every fiber of the spline resampling in the output before any is computed: the
  // offsets (the spline's samples, or the fiber's own points when it lacks two points or a
  // length), the points' room, touched in parallel, and each slot's scratch for the longest
  // fiber that gets a spline. Throws std::bad_alloc when that does not fit.
  void PlaceSplineFibers(const FiberLines& fibers, const std::vector<float>& lengths, float pointDistance,
                         vtkIdType numCells, FiberBuffers& out, std::vector<SplineSlot>& slots)
  {
    out.offsets.Reserve(static_cast<size_t>(numCells) + 1);
    out.offsets.PushBack(0);
    IdValue total = 0;
    vtkIdType longest = 0;
    for (vtkIdType i = 0; i < numCells; ++i)
    {
      const vtkIdType n = fibers.Size(i);
      const int resolution = SplineResolution(lengths[static_cast<size_t>(i)], pointDistance);
      const bool spline = n >= 2 && resolution > 0;
      total += static_cast<IdValue>(spline ? SplineSampleCount(resolution) : n);
      out.offsets.PushBack(total);
      if (spline)
        longest = std::max(longest, n);
    }
    out.points.Reserve(3 * static_cast<size_t>(total));
    out.points.Prefault(3 * static_cast<size_t>(total));
    out.points.Resize(3 * static_cast<size_t>(total));
    for (SplineSlot& slot : slots)
      slot.Reserve(longest);
  }

  // Orientation colours of the resampled fibers, written during the pass into new memory that the
  // bundle's colour array takes over at the end (the array object stays; its old tuples are not
  // copied). The statistics pass recolours only when the point count changes (colours whose
  // count happens to match are kept), so the new colours are dropped when the count is the old
  // one. Everything else is as ColorFibersByOrientation leaves it: fibers below two points keep
  // the old tuple of their point (zero beyond the old count), and old tuples beyond the new point
  // count stay.
  class PassColors
  {
  public:
    explicit PassColors(vtkUnsignedCharArray* colors)
      : m_Array(colors),
        m_Old(colors ? colors->GetNumberOfTuples() : 0),
        m_OldData(colors && colors->GetNumberOfTuples() > 0 ? colors->GetPointer(0) : nullptr),
        m_Usable(colors == nullptr || colors->GetNumberOfComponents() == 4)
    {
    }

    // Room for the colours of that many points.
    void Reserve(size_t points)
    {
      if (m_Usable)
        m_New.Reserve(4 * points);
    }
    // Touches the room in parallel, when every tuple of it will be written.
    void Prefault()
    {
      if (m_Usable)
        m_New.Prefault();
    }

    // Between batches, on one thread: the batch ends at point `end`.
    void BeginBatch(IdValue end)
    {
      if (m_Usable)
        m_New.Resize(4 * static_cast<size_t>(end));
    }
    // The colour tuples of the current batch, or null when colours are left to the statistics
    // pass.
    unsigned char* Batch() { return m_Usable ? m_New.Data() : nullptr; }

    // Colours fiber points[0 .. n) whose first point id is first.
    void Color(const float* points, IdValue first, vtkIdType n, unsigned char* rgba, std::vector<double>& scratch) const
    {
      if (n >= 2)
      {
        if (scratch.size() < 3 * static_cast<size_t>(n + 1))
          scratch.resize(3 * static_cast<size_t>(n + 1));
        ColorFiberByOrientation(points, n, rgba + 4 * first, scratch.data());
      }
      else if (n == 1)
      {
        if (first < m_Old)
          std::memcpy(rgba + 4 * first, m_OldData + 4 * first, 4);
        else
          std::memset(rgba + 4 * first, 0, 4);
      }
    }

    // After the pass: hands the new colours to the array when the point count changed; false
    // when the colours stay as they are (or are left to the statistics pass).
    bool Finish(IdValue total)
    {
      if (!m_Usable || total == m_Old)
        return false;
      const IdValue tuples = std::max<IdValue>(total, m_Old);
      m_New.Resize(4 * static_cast<size_t>(tuples));
      if (m_Old > total)
        std::memcpy(m_New.Data() + 4 * total, m_OldData + 4 * total, 4 * static_cast<size_t>(m_Old - total));
      if (m_Array == nullptr)
        m_Array = mitk::FiberBundle::GetNewColorArray(0);
      m_Array->SetArray(m_New.Release(), 4 * tuples, 0, vtkUnsignedCharArray::VTK_DATA_ARRAY_FREE);
      m_Array->Modified();
      return true;
    }
    vtkSmartPointer<vtkUnsignedCharArray> Array() const { return m_Array; }

  private:
    vtkSmartPointer<vtkUnsignedCharArray> m_Array;
    const IdValue m_Old;
    const unsigned char* m_OldData;
    const bool m_Usable;
    RawBuffer<unsigned char> m_New;
  };

  // Fibers per item of the work team, and per batch.
  constexpr vtkIdType WalkChunk = 256;
  constexpr vtkIdType WalkBatch = 64 * WalkChunk;

  // Most output points for which the buffers are tried at all: the bytes of points, colours and
  // ids stay far inside the address space.
  constexpr double MostOutputPoints = 1.0e15;

  // The passes of one linear resampling on the work team. Everything they write is allocated
  // before they start, sized from the fibers' lengths: a batch's fibers are walked into their
  // places in a staging buffer, then copied to their place in the output with their ids and
  // colours while the next batch is walked. The fibers that outgrow their place (rare) are walked
  // again on the calling thread between the passes.
  class LinearPasses
  {
  public:
    LinearPasses(const FiberLines& fibers, const PointCoords& points, double distance, PassColors& colors,
                 FiberBuffers& out)
      : m_Fibers(fibers),
        m_Points(points),
        m_Distance(distance),
        m_NumCells(fibers.NumberOfCells()),
        m_Colors(colors),
        m_Out(out),
        m_Isa(BestLaneIsa())
    {
    }

    // Sizes everything from the fibers' lengths and allocates it, for passes on at most that many
    // threads; refuses (mitk::Exception) a distance whose output cannot be held.
    void Prepare(const std::vector<float>& lengths, unsigned int threads)
    {
      double total = 0;
      vtkIdType longest = 0;
      size_t largestSet = 0;
      for (vtkIdType s = 0; s < m_NumCells; s += WalkBatch)
      {
        double set = 0;
        for (vtkIdType i = s; i < std::min(m_NumCells, s + WalkBatch); ++i)
        {
          const vtkIdType n = m_Fibers.Size(i);
          const double room = FiberRoom(lengths[static_cast<size_t>(i)], n, m_Distance);
          total += room;
          set += room + 1;
          longest = std::max(longest, n);
        }
        if (!(total <= MostOutputPoints))
          Refuse(total);
        largestSet = std::max(largestSet, static_cast<size_t>(3 * set));
      }
      m_Lengths = &lengths;
      const size_t room = static_cast<size_t>(total);
      try
      {
        m_Out.offsets.Resize(static_cast<size_t>(m_NumCells) + 1);
        m_Out.offsets[0] = 0;
        m_Out.points.Reserve(3 * room);
        if (room <= static_cast<size_t>(std::numeric_limits<Id32>::max()))
          m_Out.identity32.Reserve(room);
        m_Colors.Reserve(room);
        m_NewLengths.resize(static_cast<size_t>(m_NumCells));
        for (int set = 0; set < 2; ++set)
        {
          m_Sets[set].staged.Resize(largestSet);
          m_Sets[set].places.resize(static_cast<size_t>(WalkBatch) + 1);
        }
        m_Slots.resize(WorkTeam::Instance().Slots());
        m_Threads = threads;
        for (Slot& slot : m_Slots)
        {
          slot.staging.Reserve(longest);
          slot.target.ResetMeasures();
        }
        m_Retry.ResetMeasures();
      }
      catch (const std::bad_alloc&)
      {
        Refuse(total);
      }
    }

    // Walks and copies every batch; the output then holds the new fibers.
    template <typename C, typename P>
    void Run(const C* offsets, const C* connectivity, const P* coords, mitk::ProgressBar::Steps& steps)
    {
      WorkTeam& team = WorkTeam::Instance();
      const ResampleDistance distance(m_Distance);
      const vtkIdType numBatches = (m_NumCells + WalkBatch - 1) / WalkBatch;
      Batch copied;
      vtkIdType reported = 0;
      for (vtkIdType b = 0; b <= numBatches; ++b)
      {
        Batch walked;
        if (b < numBatches)
        {
          walked = {b * WalkBatch, std::min(m_NumCells, (b + 1) * WalkBatch), static_cast<int>(b & 1)};
          Place(walked);
        }
        const auto walkItems = static_cast<size_t>(Chunks(walked));
        const auto items = walkItems + static_cast<size_t>(Chunks(copied));
        std::atomic<bool> failed{false};
        {
          team.Run(items, [&](std::size_t item, unsigned int slot) {
            try
            {
              if (item < walkItems)
              {
                const vtkIdType first = walked.start + static_cast<vtkIdType>(item) * WalkChunk;
                ResampleLinearFibers(m_Isa, offsets, connectivity, coords, m_Points.Count(), distance, first,
                                     std::min(walked.end, first + WalkChunk), m_Slots[slot].staging,
                                     m_Slots[slot].target);
              }
              else
                Copy(copied, static_cast<vtkIdType>(item - walkItems), m_Slots[slot]);
            }
            catch (...)
            {
              failed.store(true, std::memory_order_relaxed);
            }
          }, m_Threads);
        }
        if (failed.load())
          mitkThrow() << "Linear resampling of the fibers failed";
        if (copied.end > copied.start)
        {
          // Two steps per 20000 fibers, as the batches of the spline method.
          const vtkIdType done = 2 * ((copied.end + BatchSize - 1) / BatchSize);
          steps.Progress(static_cast<unsigned int>(done - reported));
          reported = done;
        }
        if (walked.end > walked.start)
          Settle(walked, offsets, connectivity, coords, distance);
        copied = walked;
      }
    }

    // Points of the output.
    IdValue Total() const { return m_Out.offsets[static_cast<size_t>(m_NumCells)]; }
    std::vector<float>& NewLengths() { return m_NewLengths; }
    // Bounds of the new points as ComputeBounds gives them.
    void Bounds(double bounds[6]) const
    {
      float lo[3], hi[3];
      for (int c = 0; c < 3; ++c)
      {
        lo[c] = m_Retry.lo[c];
        hi[c] = m_Retry.hi[c];
        for (const Slot& slot : m_Slots)
        {
          lo[c] = slot.target.lo[c] < lo[c] ? slot.target.lo[c] : lo[c];
          hi[c] = slot.target.hi[c] > hi[c] ? slot.target.hi[c] : hi[c];
        }
      }
      for (int c = 0; c < 3; ++c)
      {
        bounds[2 * c] = Total() > 0 ? static_cast<double>(lo[c]) : 1.0;
        bounds[2 * c + 1] = Total() > 0 ? static_cast<double>(hi[c]) : -1.0;
      }
    }

  private:
    // Fibers [start, end), walked into staging set `set`.
    struct Batch
    {
      vtkIdType start = 0;
      vtkIdType end = 0;
      int set = 0;
    };
    static vtkIdType Chunks(const Batch& b) { return (b.end - b.start + WalkChunk - 1) / WalkChunk; }

    // What a batch's fibers are walked into; a set serves every other batch.
    struct Set
    {
      RawBuffer<float> staged;
      std::vector<std::uint64_t> places;
      // Fibers walked again, in order, with the first float of their points in `retried`.
      std::vector<std::pair<vtkIdType, size_t>> retriedFibers;
      RawBuffer<float> retried;
    };

    // What one thread of the team uses.
    struct alignas(64) Slot
    {
      ResampleTarget target;
      ResampleStaging staging;
      std::vector<double> directions;
    };

    [[noreturn]] void Refuse(double points) const
    {
      mitkThrow() << "Cannot resample the fibers linearly at a point distance of " << m_Distance << " mm: up to "
                  << points << " new points do not fit in memory";
    }

    [[noreturn]] void RefuseEndless(vtkIdType fiber) const
    {
      mitkThrow() << "Cannot resample fiber " << fiber << " linearly at a point distance of " << m_Distance
                  << " mm: its walk does not end (the distance is below the precision of its points)";
    }

    // Places of the batch's fibers in its staging set, and the slots' targets.
    void Place(const Batch& b)
    {
      Set& set = m_Sets[b.set];
      set.retriedFibers.clear();
      set.retried.Resize(0);
      std::uint64_t at = 0;
      set.places[0] = 0;
      for (vtkIdType i = b.start; i < b.end; ++i)
      {
        const double room = FiberRoom((*m_Lengths)[static_cast<size_t>(i)], m_Fibers.Size(i), m_Distance);
        at += 3 * (static_cast<std::uint64_t>(room) + 1);
        set.places[static_cast<size_t>(i - b.start + 1)] = at;
      }
      for (Slot& slot : m_Slots)
      {
        slot.target.points = set.staged.Data();
        slot.target.places = set.places.data();
        slot.target.base = b.start;
        slot.target.counts = m_Out.offsets.Data() + b.start;
        slot.target.lengths = m_NewLengths.data() + b.start;
      }
    }

    // After the batch's walk, on the calling thread: its errors are logged, the fibers that
    // outgrew their places walked again, and the output made room for its points.
    template <typename C, typename P>
    void Settle(const Batch& b, const C* offsets, const C* connectivity, const P* coords, const ResampleDistance& distance)
    {
      for (Slot& slot : m_Slots)
      {
        LogResampleErrors(slot.target.behind, slot.target.missed);
        slot.target.behind = slot.target.missed = 0;
      }
      IdValue* counts = m_Out.offsets.Data();
      IdValue largest = 0;
      for (vtkIdType i = b.start; i < b.end; ++i)
      {
        if (counts[i + 1] == -2)
          RefuseEndless(i);
        if (counts[i + 1] < 0)
          Retry(b, i, offsets, connectivity, coords, distance);
        largest = std::max(largest, counts[i + 1]);
        counts[i + 1] += counts[i];
      }
      const IdValue end = counts[b.end];
      try
      {
        m_Out.points.Resize(3 * static_cast<size_t>(end));
        if (end <= static_cast<IdValue>(std::numeric_limits<Id32>::max()))
          m_Out.identity32.Resize(static_cast<size_t>(end));
        m_Colors.BeginBatch(end);
        for (Slot& slot : m_Slots)
          if (slot.directions.size() < 3 * static_cast<size_t>(largest + 1))
            slot.directions.resize(3 * static_cast<size_t>(largest + 1));
      }
      catch (const std::bad_alloc&)
      {
        Refuse(static_cast<double>(end));
      }
    }

    // Walks fiber i alone with room for every point its walk can keep; refuses a walk that needs
    // more, since it runs away from the fiber and never ends.
    template <typename C, typename P>
    void Retry(const Batch& b, vtkIdType i, const C* offsets, const C* connectivity, const P* coords,
               const ResampleDistance& distance)
    {
      const vtkIdType n = m_Fibers.Size(i);
      const CellIds ids = m_Fibers.Ids(i);
      std::vector<double> fiber(3 * static_cast<size_t>(n));
      for (vtkIdType j = 0; j < n; ++j)
        m_Points.GetOrZero(ids[j], fiber.data() + 3 * j);
      const double room = ResampleWalkBound(fiber.data(), n, m_Distance);
      if (!(room <= MostOutputPoints))
        Refuse(room);
      Set& set = m_Sets[b.set];
      const size_t at = set.retried.Size();
      try
      {
        set.retried.Resize(at + 3 * (static_cast<size_t>(room) + 1));
      }
      catch (const std::bad_alloc&)
      {
        Refuse(room);
      }
      const std::uint64_t places[2] = {0, 3 * (static_cast<std::uint64_t>(room) + 1)};
      ResampleTarget target = m_Retry;
      target.points = set.retried.Data() + at;
      target.places = places;
      target.base = i;
      target.counts = m_Out.offsets.Data() + i;
      target.lengths = m_NewLengths.data() + i;
      ResampleLinearFibers(m_Isa, offsets, connectivity, coords, m_Points.Count(), distance, i, i + 1,
                           m_Slots[0].staging, target);
      LogResampleErrors(target.behind, target.missed);
      target.behind = target.missed = 0;
      m_Retry = target;
      const IdValue count = m_Out.offsets[static_cast<size_t>(i) + 1];
      if (count < 0)
        RefuseEndless(i);
      set.retried.Resize(at + 3 * static_cast<size_t>(count));
      set.retriedFibers.emplace_back(i, at);
    }

    // Copies the fibers of one chunk of a walked batch to their place in the output, with their
    // ids and colours.
    void Copy(const Batch& b, vtkIdType chunk, Slot& slot)
    {
      const Set& set = m_Sets[b.set];
      const IdValue* offsets = m_Out.offsets.Data();
      float* newPoints = m_Out.points.Data();
      Id32* ids = m_Out.identity32.Size() == static_cast<size_t>(offsets[b.end]) ? m_Out.identity32.Data() : nullptr;
      unsigned char* rgba = m_Colors.Batch();
      const vtkIdType first = b.start + chunk * WalkChunk;
      const vtkIdType last = std::min(b.end, first + WalkChunk);
      for (vtkIdType i = first; i < last; ++i)
      {
        const IdValue at = offsets[i];
        const vtkIdType n = static_cast<vtkIdType>(offsets[i + 1] - at);
        if (n == 0)
          continue;
        float* p = newPoints + 3 * at;
        std::memcpy(p, Source(set, b, i), 3 * static_cast<size_t>(n) * sizeof(float));
        if (ids)
          for (vtkIdType j = 0; j < n; ++j)
            ids[at + j] = static_cast<Id32>(at + j);
        if (rgba)
          m_Colors.Color(p, at, n, rgba, slot.directions);
      }
    }

    // Where the walk left the points of fiber i.
    static const float* Source(const Set& set, const Batch& b, vtkIdType i)
    {
      if (!set.retriedFibers.empty())
      {
        const auto found = std::lower_bound(set.retriedFibers.begin(), set.retriedFibers.end(),
                                            std::make_pair(i, size_t(0)));
        if (found != set.retriedFibers.end() && found->first == i)
          return set.retried.Data() + found->second;
      }
      return set.staged.Data() + set.places[static_cast<size_t>(i - b.start)];
    }

    const FiberLines& m_Fibers;
    const PointCoords& m_Points;
    const double m_Distance;
    const vtkIdType m_NumCells;
    PassColors& m_Colors;
    FiberBuffers& m_Out;
    const LaneIsa m_Isa;
    unsigned int m_Threads = 1;
    const std::vector<float>* m_Lengths = nullptr;
    std::vector<float> m_NewLengths;
    Set m_Sets[2];
    std::vector<Slot> m_Slots;
    ResampleTarget m_Retry{};
  };

  // Resets the bar for a resampling of n fibers and gives its steps: one to start, two per batch
  // of 20000 fibers, two to end.
  unsigned int StartProgress(vtkIdType n)
  {
    mitk::ProgressBar::GetInstance()->Reset();
    return static_cast<unsigned int>((n + 9999) / 10000 + 3);
  }
} // namespace

void mitk::FiberBundle::ResampleSpline(float pointDistance)
{
  ResampleSpline(pointDistance, 0, 0, 0);
}

void mitk::FiberBundle::ResampleSpline(float pointDistance, double tension, double continuity, double bias)
{
  if (!(pointDistance > 0))
    return;

  MITK_INFO << "Smoothing fibers";
  const vtkIdType numFibers = std::max(m_NumFibers, 0);
  ProgressBar::Steps steps(StartProgress(numFibers));
  steps.Progress(1);
  boost::timer::progress_display display(static_cast<unsigned long>(numFibers));

  const FiberSource source(m_FiberPolyData, nullptr);
  const FiberLines& fibers = source.lines;
  const vtkIdType numCells = std::min<vtkIdType>(numFibers, fibers.NumberOfCells());
  // The spline length of every fiber comes from the stored lengths.
  if (numCells > 0)
    (void)m_FiberLengths.at(static_cast<size_t>(numCells - 1));

  // The fibers are measured (lengths, bounds, orientation colours) as they are sampled, so the
  // hand-off needs no statistics pass over the new points.
  FiberBuffers out;
  std::vector<SplineSlot> slots(WorkTeam::Instance().Slots());
  PassColors colors(m_FiberColors);
  FiberMeasures measures(WorkTeam::Instance().Slots(), false);
  // Nothing below changes the bundle before the hand-off.
  try
  {
    PlaceSplineFibers(fibers, m_FiberLengths, pointDistance, numCells, out, slots);
    const IdValue total = out.offsets[static_cast<size_t>(numCells)];
    colors.Reserve(static_cast<size_t>(total));
    colors.Prefault();
    colors.BeginBatch(total);
    measures.Resize(static_cast<size_t>(numCells));
  }
  catch (const std::bad_alloc&)
  {
    mitkThrow() << "Cannot resample the fibers along a spline at a point distance of " << pointDistance
                << " mm: not enough memory";
  }
  const SplineShape shape{tension, continuity, bias};
  const IdValue* begins = out.offsets.Data();
  const IdValue total = begins[numCells];
  float* target = out.points.Data();
  unsigned char* rgba = colors.Batch();

  for (vtkIdType s = 0; s < numCells; s += BatchSize)
  {
    const vtkIdType e = std::min(numCells, s + BatchSize);
    RunBlocks(static_cast<size_t>(e - s), 16, [&](size_t first, size_t last, unsigned int slotIndex) {
      SplineSlot& slot = slots[slotIndex];
      for (vtkIdType i = s + static_cast<vtkIdType>(first); i < s + static_cast<vtkIdType>(last); ++i)
      {
        const IdValue at = begins[i];
        float* p = target + 3 * static_cast<size_t>(at);
        const vtkIdType n = fibers.Size(i);
        const int resolution = SplineResolution(m_FiberLengths[static_cast<size_t>(i)], pointDistance);
        if (n < 2 || resolution == 0)
          CopyFiber(source, i, p, nullptr);
        else
        {
          CopyFiber(source, i, slot.points.data(), nullptr);
          SampleSpline(slot.points.data(), n, resolution, shape, slot.spline, p);
        }
        const auto count = static_cast<vtkIdType>(begins[i + 1] - at);
        measures.Measure(slotIndex, static_cast<size_t>(i), at, count, target, nullptr);
        if (rgba)
          colors.Color(p, at, count, rgba, slot.directions);
      }
    });
    display += static_cast<unsigned long>(e - s);
    steps.Progress(1);
    steps.Progress(1);
  }

  steps.Progress(2);
  double bounds[6];
  measures.Bounds(static_cast<size_t>(total), bounds);
  const bool recolored = colors.Finish(total);
  if (recolored)
    m_FiberColors = colors.Array();
  auto newPoints = out.TakePoints();
  auto newLines = out.TakeLines();
  ReplaceMeasuredFibers(MakeFiberPolyData(newPoints, newLines), measures.TakeLengths(), bounds, recolored);
  steps.Progress(2);
}

void mitk::FiberBundle::ResampleLinear(double pointDistance)
{
  if (!(pointDistance > 0))
    return;

  MITK_INFO << "Resampling fibers (linear)";
  FiberLines fibers(m_FiberPolyData);
  PointCoords points(m_FiberPolyData->GetPoints());
  const vtkIdType numCells = fibers.NumberOfCells();
  ProgressBar::Steps steps(StartProgress(numCells));
  steps.Progress(1);
  if (numCells == 0)
  {
    steps.Progress(2);
    return;
  }

  {
    // At most T threads: the team's, 3 when below 4, less 2. Nothing below changes the bundle
    // before the hand-off, so a refusal (mitk::Exception) leaves it as it was.
    unsigned int threads = WorkTeam::Instance().ActiveHelpers() + 1;
    if (threads < 4)
      threads = 3;
    threads -= 2;
    FiberBuffers out;
    PassColors colors(m_FiberColors);
    LinearPasses passes(fibers, points, pointDistance, colors, out);
    try
    {
      const std::vector<float>* lengths = &m_FiberLengths;
      std::vector<float> measured;
      if (m_FiberLengths.size() != static_cast<size_t>(numCells))
      {
        measured.resize(static_cast<size_t>(numCells));
        ComputeLengths(fibers, points, measured.data());
        lengths = &measured;
      }
      passes.Prepare(*lengths, threads);
      WithTypedFibers(fibers, points, [&](const auto* cellOffsets, const auto* connectivity, const auto* coords) {
        passes.Run(cellOffsets, connectivity, coords, steps);
      });
    }
    catch (const std::bad_alloc&)
    {
      mitkThrow() << "Cannot resample the fibers linearly at a point distance of " << pointDistance
                  << " mm: not enough memory";
    }

    double bounds[6];
    passes.Bounds(bounds);
    const IdValue total = passes.Total();
    const bool recolored = colors.Finish(total);
    if (recolored)
      m_FiberColors = colors.Array();
    ReplaceMeasuredFibers(MakeFiberPolyData(out.TakePoints(), out.TakeLines()), std::move(passes.NewLengths()), bounds,
                          recolored);
  }
  steps.Progress(2);
}
