#pragma once
// A large synthetic tractogram and the engine with one cuboid on it, shared by the engine and
// mapper benchmarks.
#include "OrvekFiberFiltering.h"
#include "SyntheticTractogram.h"

#include <mitkCuboid.h>
#include <mitkDataNode.h>

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace OrvekFiberBench
{
  using namespace Orvek::Fiber;

  constexpr int PointsPerFiber = 60;
  constexpr double BoxSize = 150.0; // mm along the longest axis

  // A synthetic tractogram scaled into a 150 mm box, with 32-bit point ids as the file readers
  // give them where they fit.
  inline mitk::FilteredFiberBundle::Pointer MakeBundle(long long numFibers, int pointsPerFiber = PointsPerFiber)
  {
    vtkSmartPointer<vtkPolyData> polyData = SyntheticTractogram::Make(numFibers, pointsPerFiber);
    polyData->GetLines()->ConvertTo32BitStorage();
    const double scale = BoxSize / ((SyntheticTractogram::GridSize[1] - 1) * SyntheticTractogram::VoxelSize);
    auto* coords = vtkFloatArray::SafeDownCast(polyData->GetPoints()->GetData());
    float* p = coords->GetPointer(0);
    const long long n = 3 * coords->GetNumberOfTuples();
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i)
      p[i] = static_cast<float>(p[i] * scale);
    polyData->GetPoints()->Modified();
    return mitk::FilteredFiberBundle::New(polyData);
  }

  // MakeBundle, kept between cases of the same size.
  inline mitk::FilteredFiberBundle* Bundle(long long numFibers, int pointsPerFiber = PointsPerFiber)
  {
    static long long cachedCount = -1;
    static int cachedPoints = -1;
    static mitk::FilteredFiberBundle::Pointer bundle;
    if (cachedCount != numFibers || cachedPoints != pointsPerFiber)
    {
      bundle = nullptr;
      bundle = MakeBundle(numFibers, pointsPerFiber);
      cachedCount = numFibers;
      cachedPoints = pointsPerFiber;
    }
    return bundle;
  }

  // Puts the cuboid at step k of 200 along the diagonal through the middle of the bundle.
  inline void MoveAlongDiagonal(mitk::FilteredFiberBundle* bundle, mitk::Cuboid* cuboid, int k)
  {
    const double t = 0.3 + 0.4 * k / 199.0;
    double bounds[6];
    bundle->GetFiberPolyData()->GetBounds(bounds);
    mitk::Point3D origin;
    for (int a = 0; a < 3; ++a)
      origin[a] = bounds[2 * a] + t * (bounds[2 * a + 1] - bounds[2 * a]);
    cuboid->GetGeometry(0)->SetOrigin(origin);
    cuboid->Modified();
  }

  // The engine with one dataset whose one tract group holds one cuboid.
  struct Scene
  {
    Scene(long long numFibers, double size, int pointsPerFiber = PointsPerFiber)
      : bundle(Bundle(numFibers, pointsPerFiber)), dataset(mitk::DataNode::New()), group(mitk::DataNode::New()),
        cuboid(mitk::Cuboid::New()), filtering(nodes)
    {
      dataset->SetData(bundle);
      mitk::Vector3D half;
      half.Fill(size / 2);
      cuboid->GetGeometry(0)->SetSpacing(half);
      MoveTo(0);
      filtering.SetLengths(0, 1e9f);
      filtering.SetSkipParameters(1.0f, 0xFFFFFFFFu, true);
      filtering.AddDataset(dataset, bundle);
      filtering.WaitForAllFutures();
      filtering.GetTractGroup(dataset, group).m_Lines[cuboid].m_Mode = ANY_PART;
      filtering.EnableROIInTractGroup(dataset, group, cuboid);
      filtering.FilterDataset(dataset, bundle, true);
    }

    void MoveTo(int k) { MoveAlongDiagonal(bundle, cuboid, k); }

    // What the fibers manager does for one drag event, or for the release; true when what is
    // drawn changed.
    bool Moved(bool precise) { return filtering.UpdateResults(cuboid, precise) && Refilter(precise); }

    // The filtering part of Moved, after the cuboid's results were brought up to date.
    bool Refilter(bool precise)
    {
      bool changed = false;
      for (const mitk::DataNode* node : filtering.LinkedDatasets(cuboid))
      {
        changed = filtering.FilterDataset(node, bundle, precise) || changed;
        if (precise)
          bundle->CalculateStatsUsingVisibility();
      }
      return changed;
    }

    mitk::FilteredFiberBundle::Pointer bundle;
    mitk::DataNode::Pointer dataset, group;
    mitk::Cuboid::Pointer cuboid;
    FiberNodeMap nodes;
    Filtering filtering;
  };

  // CPU time of the whole process in milliseconds (all threads).
  inline double ProcessCpuMs()
  {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
  }

  // Runs prepare(k) untimed and f(k) timed for each step k, and reports the median and worst
  // step in milliseconds, and the median CPU time of a step (less sensitive to a loaded machine
  // than the wall time; with threads it is the sum over them).
  template <typename P, typename F>
  void TimeSteps(benchmark::State& state, int steps, P&& prepare, F&& f)
  {
    std::vector<double> ms, cpu;
    ms.reserve(static_cast<std::size_t>(steps));
    cpu.reserve(static_cast<std::size_t>(steps));
    for (auto _ : state)
    {
      ms.clear();
      cpu.clear();
      for (int k = 0; k < steps; ++k)
      {
        prepare(k);
        const double c0 = ProcessCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        f(k);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        cpu.push_back(ProcessCpuMs() - c0);
      }
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    state.counters["median_cpu_ms"] = cpu[cpu.size() / 2];
  }
} // namespace OrvekFiberBench
