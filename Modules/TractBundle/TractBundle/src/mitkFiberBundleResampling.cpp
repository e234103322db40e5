#include "mitkFiberBundle.h"

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "LinearResampling.h"

#include <mitkLogMacros.h>
#include <mitkNumericTypes.h>
#include <mitkProgressBar.h>

#include <boost/timer/progress_display.hpp>

#include <vtkKochanekSpline.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Orvek::Fiber;

namespace
{
  constexpr vtkIdType BatchSize = 20000;

  // New points of one fiber, x y z in order, in the precision of the output; reused from batch
  // to batch.
  using FiberResult = std::vector<float>;

  inline void Append(FiberResult& result, const double p[3])
  {
    result.push_back(static_cast<float>(p[0]));
    result.push_back(static_cast<float>(p[1]));
    result.push_back(static_cast<float>(p[2]));
  }

  // Appends one batch of results in fiber order; the copies run in parallel.
  void AppendResults(const std::vector<FiberResult>& results, vtkIdType count, FiberBuffers& out)
  {
    size_t total = static_cast<size_t>(out.offsets[out.offsets.Size() - 1]);
    for (vtkIdType k = 0; k < count; ++k)
    {
      total += results[static_cast<size_t>(k)].size() / 3;
      out.offsets.PushBack(static_cast<IdValue>(total));
    }
    out.points.Resize(3 * total);
    const IdValue* ends = out.offsets.Data() + out.offsets.Size() - count;
    float* points = out.points.Data();
#pragma omp parallel for schedule(dynamic, 256) if (count > 1024)
    for (vtkIdType k = 0; k < count; ++k)
    {
      const FiberResult& r = results[static_cast<size_t>(k)];
      const IdValue begin = ends[k] - static_cast<IdValue>(r.size() / 3);
      if (!r.empty())
        std::memcpy(points + 3 * begin, r.data(), r.size() * sizeof(float));
    }
  }

  // Room for the output, so that it grows in place: points lie D apart along the fibers (at most
  // length / D + 2 per fiber; the input point count covers repeated points). The likely part is
  // touched in parallel beforehand.
  void ReserveOutput(FiberBuffers& out, double totalLength, double distance, vtkIdType fibers, size_t points)
  {
    auto clamp = [](double v) { return v < 4.0e9 ? static_cast<size_t>(v) : size_t(4000000000); };
    const double likely = totalLength / distance + 2.0 * static_cast<double>(fibers);
    out.points.Reserve(3 * clamp(likely + static_cast<double>(points)));
    out.points.Prefault(3 * clamp(likely));
    out.offsets.Reserve(static_cast<size_t>(fibers) + 1);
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
    PassColors(vtkUnsignedCharArray* colors, size_t likelyPoints)
      : m_Array(colors),
        m_Old(colors ? colors->GetNumberOfTuples() : 0),
        m_OldData(colors && colors->GetNumberOfTuples() > 0 ? colors->GetPointer(0) : nullptr),
        m_Usable(colors == nullptr || colors->GetNumberOfComponents() == 4)
    {
      if (m_Usable)
        m_New.Reserve(4 * likelyPoints);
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

  // Two sets of lane buffers of the calling thread (for alternate batches), kept from call to
  // call so that their memory is not touched fresh each time.
  RawBuffer<float>* ThreadLanes()
  {
    thread_local RawBuffer<float> lanes[2 * MaxResampleLanes];
    return lanes;
  }

  void ProgressSteps(vtkIdType n)
  {
    auto* bar = mitk::ProgressBar::GetInstance();
    bar->Reset();
    bar->AddStepsToDo(static_cast<unsigned int>((n + 9999) / 10000 + 3));
    bar->Progress(1);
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
  ProgressSteps(numFibers);
  boost::timer::progress_display display(static_cast<unsigned long>(numFibers));

  FiberLines fibers(m_FiberPolyData);
  PointCoords points(m_FiberPolyData->GetPoints());
  const vtkIdType numCells = std::min<vtkIdType>(numFibers, fibers.NumberOfCells());
  // The spline length of every fiber comes from the stored lengths.
  if (numCells > 0)
    (void)m_FiberLengths.at(static_cast<size_t>(numCells - 1));

  FiberBuffers out;
  ReserveOutput(out, static_cast<double>(m_MeanFiberLength) * numCells, pointDistance, numCells,
                static_cast<size_t>(fibers.NumberOfIds()));
  out.offsets.PushBack(0);
  std::vector<FiberResult> results(static_cast<size_t>(std::min(BatchSize, std::max<vtkIdType>(numCells, 1))));

  for (vtkIdType s = 0; s < numCells; s += BatchSize)
  {
    const vtkIdType e = std::min(numCells, s + BatchSize);
#pragma omp parallel for schedule(static)
    for (vtkIdType i = s; i < e; ++i)
    {
      FiberResult& result = results[static_cast<size_t>(i - s)];
      result.clear();
      const vtkIdType n = fibers.Size(i);
      const CellIds ids = fibers.Ids(i);
      const float length = m_FiberLengths[static_cast<size_t>(i)];
      const float segments = std::ceil(length / pointDistance);

      auto localPoints = vtkSmartPointer<vtkPoints>::New();
      localPoints->SetNumberOfPoints(n);
      for (vtkIdType j = 0; j < n; ++j)
      {
        double p[3] = {0, 0, 0};
        if (points.Valid(ids[j]))
          points.Get(ids[j], p);
        localPoints->SetPoint(j, p);
      }
      // A spline needs two points and a length: shorter fibers stay as they are.
      if (n < 2 || !(segments >= 1))
      {
        for (vtkIdType j = 0; j < n; ++j)
        {
          const double* p = localPoints->GetPoint(j);
          Append(result, p);
        }
        continue;
      }
      const int resolution = segments < 1.0e8f ? static_cast<int>(segments) : 100000000;

      auto xSpline = vtkSmartPointer<vtkKochanekSpline>::New();
      auto ySpline = vtkSmartPointer<vtkKochanekSpline>::New();
      auto zSpline = vtkSmartPointer<vtkKochanekSpline>::New();
      for (vtkKochanekSpline* spline : {xSpline.Get(), ySpline.Get(), zSpline.Get()})
      {
        spline->SetDefaultTension(tension);
        spline->SetDefaultContinuity(continuity);
        spline->SetDefaultBias(bias);
      }
      auto spline = vtkSmartPointer<vtkParametricSpline>::New();
      spline->SetXSpline(xSpline);
      spline->SetYSpline(ySpline);
      spline->SetZSpline(zSpline);
      spline->SetPoints(localPoints);
      auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
      source->SetParametricFunction(spline);
      source->SetUResolution(resolution);
      source->SetVResolution(resolution);
      source->SetWResolution(resolution);
      source->Update();
      vtkPoints* sampled = source->GetOutput()->GetPoints();
      const vtkIdType m = sampled ? sampled->GetNumberOfPoints() : 0;
      result.reserve(static_cast<size_t>(3 * m));
      for (vtkIdType j = 0; j < m; ++j)
      {
        const double* p = sampled->GetPoint(j);
        Append(result, p);
      }
    }
    display += static_cast<unsigned long>(e - s);
    ProgressBar::GetInstance()->Progress(1);
    AppendResults(results, e - s, out);
    ProgressBar::GetInstance()->Progress(1);
  }
  results.clear();

  ProgressBar::GetInstance()->Progress(2);
  auto newPoints = out.TakePoints();
  auto newLines = out.TakeLines();
  ReplaceFibers(MakeFiberPolyData(newPoints, newLines));
  ProgressBar::GetInstance()->Progress(2);
}

void mitk::FiberBundle::ResampleLinear(double pointDistance)
{
  if (!(pointDistance > 0))
    return;

  int threads = omp_get_max_threads();
  if (threads < 4)
    threads = 3;
  threads -= 2;

  MITK_INFO << "Resampling fibers (linear)";
  FiberLines fibers(m_FiberPolyData);
  PointCoords points(m_FiberPolyData->GetPoints());
  const vtkIdType numCells = fibers.NumberOfCells();
  ProgressSteps(numCells);
  if (numCells == 0)
  {
    ProgressBar::GetInstance()->Progress(2);
    return;
  }
  const double D = pointDistance;

  // One pass in one team, batch by batch: each thread resamples chunks of fibers into its lane
  // buffers and measures them (lengths, bounds) while they are in cache; the fibers are then
  // copied to their place in the output, where the same thread writes their connectivity and
  // colours (so every output page is first touched by the thread that fills it). Batches use
  // two sets of lane buffers and slots in turn, so that a thread may resample the next batch
  // while others still copy the last one: one barrier per batch besides the one before the
  // prefix sums. The lane buffers are reused from batch to batch and from call to call.
  constexpr vtkIdType Chunk = 256;
  constexpr vtkIdType Batch = 64 * Chunk;
  // T threads. Not capped to the cores other tasks leave free: other tasks' threads share the
  // cores with ours, so one thread gets far less of the machine than T do.
  const int team = numCells > ParallelThreshold ? threads : 1;
  FiberBuffers out;
  out.offsets.Resize(static_cast<size_t>(numCells) + 1);
  IdValue* offsets = out.offsets.Data();
  offsets[0] = 0;
  const double likely = static_cast<double>(m_MeanFiberLength) * static_cast<double>(numCells) / D +
                        2.0 * static_cast<double>(numCells);
  const size_t likelyPoints = static_cast<size_t>(std::min(likely, 4.0e9));
  out.points.Reserve(3 * likelyPoints);
  out.identity32.Reserve(std::min<size_t>(likelyPoints, std::numeric_limits<Id32>::max()));
  std::vector<float> lengths(static_cast<size_t>(numCells));
  const LaneIsa isa = BestLaneIsa();
  const int lanesPerThread = ResampleLanes(isa);
  const ResampleDistance distance(D);
  const int setSize = team * lanesPerThread;
  std::vector<const RawBuffer<float>*> laneBuffers(static_cast<size_t>(2 * setSize));
  const vtkIdType slotsPerSet = std::min(Batch, numCells);
  std::vector<ResampleSlot> slots(static_cast<size_t>(2 * slotsPerSet));
  PassColors colors(m_FiberColors, likelyPoints);
  float lo[3], hi[3];
  for (int c = 0; c < 3; ++c)
  {
    lo[c] = std::numeric_limits<float>::max();
    hi[c] = -std::numeric_limits<float>::max();
  }
  vtkIdType reported = 0;

  WithTypedFibers(fibers, points, [&](const auto* cellOffsets, const auto* conn, const auto* coords) {
    const vtkIdType count = points.Count();
#pragma omp parallel num_threads(team)
    {
      RawBuffer<float>* lanes = ThreadLanes();
      for (int set = 0; set < 2; ++set)
        for (int k = 0; k < lanesPerThread; ++k)
          laneBuffers[static_cast<size_t>(set * setSize + lanesPerThread * omp_get_thread_num() + k)] =
            lanes + set * MaxResampleLanes + k;
      std::vector<double> directions;
      ResampleMeasures measures{offsets, lengths.data(), slots.data(), 0, {lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
      for (vtkIdType s = 0; s < numCells; s += Batch)
      {
        const vtkIdType e = std::min(numCells, s + Batch);
        const vtkIdType chunks = (e - s + Chunk - 1) / Chunk;
        const int set = static_cast<int>((s / Batch) & 1);
        const int firstBuffer = set * setSize + lanesPerThread * omp_get_thread_num();
        RawBuffer<float>* mine = lanes + set * MaxResampleLanes;
        ResampleSlot* batchSlots = slots.data() + set * slotsPerSet;
        measures.batchStart = s;
        measures.slots = batchSlots;
        for (int k = 0; k < lanesPerThread; ++k)
          mine[k].Resize(0);
#pragma omp for schedule(dynamic, 1)
        for (vtkIdType k = 0; k < chunks; ++k)
        {
          AppendPoints sinks[MaxResampleLanes] = {AppendPoints(mine[0]), AppendPoints(mine[1]), AppendPoints(mine[2]),
                                                  AppendPoints(mine[3]), AppendPoints(mine[4]), AppendPoints(mine[5]),
                                                  AppendPoints(mine[6]), AppendPoints(mine[7])};
          ResampleLinearFibers(isa, cellOffsets, conn, coords, count, distance, s + k * Chunk,
                               std::min(e, s + (k + 1) * Chunk), sinks, firstBuffer, measures);
          for (int l = 0; l < lanesPerThread; ++l)
            sinks[l].Commit();
        }
#pragma omp master
        {
          for (vtkIdType i = s; i < e; ++i)
            offsets[i + 1] += offsets[i];
          const size_t end = static_cast<size_t>(offsets[e]);
          out.points.Resize(3 * end);
          if (end <= static_cast<size_t>(std::numeric_limits<Id32>::max()))
            out.identity32.Resize(end);
          colors.BeginBatch(offsets[e]);
        }
#pragma omp barrier
        float* newPoints = out.points.Data();
        Id32* ids = out.identity32.Size() == static_cast<size_t>(offsets[e]) ? out.identity32.Data() : nullptr;
        unsigned char* rgba = colors.Batch();
#pragma omp for schedule(dynamic, 1) nowait
        for (vtkIdType k = 0; k < chunks; ++k)
        {
          const vtkIdType last = std::min(e, s + (k + 1) * Chunk);
          for (vtkIdType i = s + k * Chunk; i < last; ++i)
          {
            const ResampleSlot& slot = batchSlots[i - s];
            const IdValue first = offsets[i];
            const vtkIdType n = static_cast<vtkIdType>(offsets[i + 1] - first);
            if (n == 0)
              continue;
            float* p = newPoints + 3 * first;
            std::memcpy(p, laneBuffers[static_cast<size_t>(slot.buffer)]->Data() + slot.begin,
                        3 * static_cast<size_t>(n) * sizeof(float));
            if (ids)
              for (vtkIdType j = 0; j < n; ++j)
                ids[first + j] = static_cast<Id32>(first + j);
            if (rgba)
              colors.Color(p, first, n, rgba, directions);
          }
        }
#pragma omp master
        {
          // Two steps per 20000 fibers, as the batches of the spline method.
          const vtkIdType done = 2 * ((e + BatchSize - 1) / BatchSize);
          ProgressBar::GetInstance()->Progress(static_cast<unsigned int>(done - reported));
          reported = done;
        }
      }
#pragma omp critical(TractBundleResampleBounds)
      for (int c = 0; c < 3; ++c)
      {
        lo[c] = measures.lo[c] < lo[c] ? measures.lo[c] : lo[c];
        hi[c] = measures.hi[c] > hi[c] ? measures.hi[c] : hi[c];
      }
    }
  });
  const bool recolored = colors.Finish(offsets[numCells]);
  if (recolored)
    m_FiberColors = colors.Array();
  double bounds[6] = {1, -1, 1, -1, 1, -1};
  if (offsets[numCells] > 0)
    for (int c = 0; c < 3; ++c)
    {
      bounds[2 * c] = static_cast<double>(lo[c]);
      bounds[2 * c + 1] = static_cast<double>(hi[c]);
    }
  auto newPoints = out.TakePoints();
  auto newLines = out.TakeLines();
  ReplaceMeasuredFibers(MakeFiberPolyData(newPoints, newLines), std::move(lengths), bounds, recolored);
  ProgressBar::GetInstance()->Progress(2);
}
