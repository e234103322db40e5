#include "mitkFiberBundle.h"

#include "FiberArrays.h"
#include "FiberKernels.h"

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

  // Appends the new points of the linear kernel to a growing buffer, as floats.
  struct AppendPoints
  {
    RawBuffer<float>& buffer;
    float* next;
    float* end;

    explicit AppendPoints(RawBuffer<float>& b)
      : buffer(b), next(b.Data() + b.Size()), end(b.Data() + b.Capacity())
    {
    }
    void Add(const double p[3])
    {
      if (end - next < 3)
        Grow();
      next[0] = static_cast<float>(p[0]);
      next[1] = static_cast<float>(p[1]);
      next[2] = static_cast<float>(p[2]);
      next += 3;
    }
    // Hands the points written so far to the buffer.
    void Commit() { buffer.Resize(static_cast<size_t>(next - buffer.Data())); }

  private:
    void Grow()
    {
      const size_t used = static_cast<size_t>(next - buffer.Data());
      buffer.Reserve(std::max<size_t>(2 * buffer.Capacity(), used + (size_t(1) << 16)));
      next = buffer.Data() + used;
      end = buffer.Data() + buffer.Capacity();
    }
  };

  // Linear resampling of one fiber (its n point ids) into a sink.
  template <typename C, typename P, typename Sink>
  void ResampleFiberLinear(const C* ids, vtkIdType n, const P* coords, vtkIdType count, double D, Sink& result)
  {
    auto vertex = [&](vtkIdType j, double p[3]) {
      const auto id = ids[j];
      if (id >= 0 && id < count)
      {
        p[0] = coords[3 * id];
        p[1] = coords[3 * id + 1];
        p[2] = coords[3 * id + 2];
      }
      else
        p[0] = p[1] = p[2] = 0;
    };
    double last[3];
    vertex(0, last);
    result.Add(last);

    for (vtkIdType j = 1; j < n;)
    {
      double vj[3];
      vertex(j, vj);
      const double dir[3] = {vj[0] - last[0], vj[1] - last[1], vj[2] - last[2]};
      const double d = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      if (d >= D)
      {
        double next[3];
        bool advance = true;
        if (d - D <= mitk::eps)
        {
          for (int c = 0; c < 3; ++c)
            next[c] = last[c] + D * dir[c] / d;
        }
        else
        {
          double p[3];
          vertex(j - 1, p);
          const double sv[3] = {vj[0] - p[0], vj[1] - p[1], vj[2] - p[2]};
          const double pl[3] = {p[0] - last[0], p[1] - last[1], p[2] - last[2]};
          const double a = sv[0] * sv[0] + sv[1] * sv[1] + sv[2] * sv[2];
          const double b = 2 * (sv[0] * pl[0] + sv[1] * pl[1] + sv[2] * pl[2]);
          const double c = pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2] - D * D;
          const double q = b * b - 4 * a * c;
          if (q < 0 || a == 0)
          {
            {
#pragma omp critical(TractBundleLog)
              MITK_WARN << "ERROR2 - linear resampling";
            }
            for (int k = 0; k < 3; ++k)
              next[k] = last[k];
          }
          else
          {
            const double t1 = (std::sqrt(q) - b) / (2 * a);
            const double t2 = (-b - std::sqrt(q)) / (2 * a);
            if (t1 > 0)
            {
              for (int k = 0; k < 3; ++k)
                next[k] = p[k] + t1 * sv[k];
              advance = false;
            }
            else if (t2 > 0)
            {
              for (int k = 0; k < 3; ++k)
                next[k] = p[k] + t2 * sv[k];
              advance = false;
            }
            else
            {
              {
#pragma omp critical(TractBundleLog)
                MITK_INFO << "ERROR1 - linear resampling";
              }
              for (int k = 0; k < 3; ++k)
                next[k] = last[k];
            }
          }
        }
        result.Add(next);
        for (int k = 0; k < 3; ++k)
          last[k] = next[k];
        if (advance)
          ++j;
      }
      else
      {
        if (j == n - 1 && d > 0.0001)
          result.Add(vj);
        ++j;
      }
    }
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

  // One pass in one team, batch by batch: each thread resamples chunks of fibers into its own
  // buffer and measures them (lengths, bounds) while they are in cache; the chunks are then
  // copied to their place in the output. The thread buffers are reused from batch to batch.
  constexpr vtkIdType Chunk = 256;
  constexpr vtkIdType Batch = 256 * Chunk;
  const int team = numCells > ParallelThreshold ? threads : 1;
  FiberBuffers out;
  out.offsets.Resize(static_cast<size_t>(numCells) + 1);
  IdValue* offsets = out.offsets.Data();
  offsets[0] = 0;
  const double likely = static_cast<double>(m_MeanFiberLength) * static_cast<double>(numCells) / D +
                        2.0 * static_cast<double>(numCells);
  out.points.Reserve(3 * static_cast<size_t>(std::min(likely, 4.0e9)));
  std::vector<float> lengths(static_cast<size_t>(numCells));
  std::vector<RawBuffer<float>> scratch(static_cast<size_t>(team));
  struct Place
  {
    int thread;
    size_t begin;
  };
  std::vector<Place> places(static_cast<size_t>(Batch / Chunk));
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
      RawBuffer<float>& mine = scratch[static_cast<size_t>(omp_get_thread_num())];
      float tlo[3] = {lo[0], lo[1], lo[2]};
      float thi[3] = {hi[0], hi[1], hi[2]};
      for (vtkIdType s = 0; s < numCells; s += Batch)
      {
        const vtkIdType e = std::min(numCells, s + Batch);
        const vtkIdType chunks = (e - s + Chunk - 1) / Chunk;
        mine.Resize(0);
#pragma omp for schedule(dynamic, 1)
        for (vtkIdType k = 0; k < chunks; ++k)
        {
          places[static_cast<size_t>(k)] = {omp_get_thread_num(), mine.Size()};
          const vtkIdType last = std::min(e, s + (k + 1) * Chunk);
          for (vtkIdType i = s + k * Chunk; i < last; ++i)
          {
            const size_t begin = mine.Size();
            const vtkIdType n = static_cast<vtkIdType>(cellOffsets[i + 1] - cellOffsets[i]);
            if (n >= 1)
            {
              AppendPoints sink(mine);
              ResampleFiberLinear(conn + cellOffsets[i], n, coords, count, D, sink);
              sink.Commit();
            }
            const vtkIdType m = static_cast<vtkIdType>((mine.Size() - begin) / 3);
            offsets[i + 1] = m;
            const float* p = mine.Data() + begin;
            lengths[static_cast<size_t>(i)] = PolylineLength(ConsecutiveIds{}, m, p, m);
            ExtendBounds(p, 0, m, tlo, thi);
          }
        }
#pragma omp master
        {
          for (vtkIdType i = s; i < e; ++i)
            offsets[i + 1] += offsets[i];
          out.points.Resize(3 * static_cast<size_t>(offsets[e]));
        }
#pragma omp barrier
        float* newPoints = out.points.Data();
#pragma omp for schedule(dynamic, 1)
        for (vtkIdType k = 0; k < chunks; ++k)
        {
          const Place& place = places[static_cast<size_t>(k)];
          const IdValue first = offsets[s + k * Chunk];
          const IdValue end = offsets[std::min(e, s + (k + 1) * Chunk)];
          if (end > first)
            std::memcpy(newPoints + 3 * first, scratch[static_cast<size_t>(place.thread)].Data() + place.begin,
                        3 * static_cast<size_t>(end - first) * sizeof(float));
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
        lo[c] = tlo[c] < lo[c] ? tlo[c] : lo[c];
        hi[c] = thi[c] > hi[c] ? thi[c] : hi[c];
      }
    }
  });
  scratch.clear();

  double bounds[6] = {1, -1, 1, -1, 1, -1};
  if (offsets[numCells] > 0)
    for (int c = 0; c < 3; ++c)
    {
      bounds[2 * c] = static_cast<double>(lo[c]);
      bounds[2 * c + 1] = static_cast<double>(hi[c]);
    }
  auto newPoints = out.TakePoints();
  auto newLines = out.TakeLines();
  ReplaceMeasuredFibers(MakeFiberPolyData(newPoints, newLines), std::move(lengths), bounds);
  ProgressBar::GetInstance()->Progress(2);
}
