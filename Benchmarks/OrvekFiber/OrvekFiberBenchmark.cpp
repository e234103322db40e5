// The fiber engine as the application runs it: drag steps and releases of a selection object
// over a large tractogram, octree builds, tract-group joins and index list rebuilds.
#include "OrvekFiberFiltering.h"
#include "SyntheticTractogram.h"

#include <mitkCuboid.h>
#include <mitkDataNode.h>

#include <benchmark/benchmark.h>

#include <vtkFloatArray.h>
#include <vtkPoints.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace Orvek::Fiber;

namespace
{
  constexpr int PointsPerFiber = 60;
  constexpr double BoxSize = 150.0; // mm along the longest axis

  // A synthetic tractogram scaled into a 150 mm box, one per fiber count, kept between cases.
  mitk::FilteredFiberBundle* Bundle(long long numFibers)
  {
    static long long cachedCount = -1;
    static mitk::FilteredFiberBundle::Pointer bundle;
    if (cachedCount != numFibers)
    {
      bundle = nullptr;
      vtkSmartPointer<vtkPolyData> polyData = SyntheticTractogram::Make(numFibers, PointsPerFiber);
      const double scale = BoxSize / ((SyntheticTractogram::GridSize[1] - 1) * SyntheticTractogram::VoxelSize);
      auto* coords = vtkFloatArray::SafeDownCast(polyData->GetPoints()->GetData());
      float* p = coords->GetPointer(0);
      const long long n = 3 * coords->GetNumberOfTuples();
#pragma omp parallel for schedule(static)
      for (long long i = 0; i < n; ++i)
        p[i] = static_cast<float>(p[i] * scale);
      polyData->GetPoints()->Modified();
      bundle = mitk::FilteredFiberBundle::New(polyData);
      cachedCount = numFibers;
    }
    return bundle;
  }

  // The engine with one dataset whose one tract group holds one cuboid.
  struct Scene
  {
    Scene(long long numFibers, double size)
      : bundle(Bundle(numFibers)), dataset(mitk::DataNode::New()), group(mitk::DataNode::New()),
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

    // Step k of 200 along the diagonal through the middle of the bundle.
    void MoveTo(int k)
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

    // What the fibers manager does for one drag event, or for the release.
    void Moved(bool precise)
    {
      if (!filtering.UpdateResults(cuboid, precise))
        return;
      for (const mitk::DataNode* node : filtering.LinkedDatasets(cuboid))
      {
        filtering.FilterDataset(node, bundle, precise);
        if (precise)
          bundle->CalculateStatsUsingVisibility();
      }
    }

    mitk::FilteredFiberBundle::Pointer bundle;
    mitk::DataNode::Pointer dataset, group;
    mitk::Cuboid::Pointer cuboid;
    FiberNodeMap nodes;
    Filtering filtering;
  };

  // CPU time of the whole process in milliseconds (all threads).
  double ProcessCpuMs()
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

  void SetThreads(benchmark::State& state, int index)
  {
    const int threads = state.range(index) > 0 ? static_cast<int>(state.range(index)) : omp_get_num_procs();
    omp_set_num_threads(threads);
    state.counters["threads"] = threads;
  }

  void Drag(benchmark::State& state, double size)
  {
    SetThreads(state, 1);
    Scene scene(state.range(0), size);
    TimeSteps(
      state, 200, [](int) {},
      [&scene](int k) {
        scene.MoveTo(k);
        scene.Moved(false);
      });
    state.counters["drawn_fibers"] = static_cast<double>(scene.nodes[scene.dataset].m_MapperData.m_Parts.begin()->second.m_FiberIds.Count());
  }

  void Release(benchmark::State& state, double size)
  {
    SetThreads(state, 1);
    Scene scene(state.range(0), size);
    // Ten releases spread along the path, each after a drag step to its place.
    TimeSteps(
      state, 10,
      [&scene](int k) {
        scene.MoveTo(20 * k + 10);
        scene.Moved(false);
      },
      [&scene](int) { scene.Moved(true); });
    state.counters["visible_fibers"] = scene.bundle->m_VisibleFibers.size();
  }

  void BM_DragCuboid10mm(benchmark::State& state) { Drag(state, 10); }
  void BM_DragCuboid40mm(benchmark::State& state) { Drag(state, 40); }
  void BM_ReleaseCuboid10mm(benchmark::State& state) { Release(state, 10); }
  void BM_ReleaseCuboid40mm(benchmark::State& state) { Release(state, 40); }

  void BM_OctreeBuild(benchmark::State& state)
  {
    mitk::FilteredFiberBundle* bundle = Bundle(state.range(0));
    vtkPolyData* fibers = bundle->GetFiberPolyData();
    double seconds = 0;
    for (auto _ : state)
    {
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(BuildFiberPointGrid(fibers));
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["s_per_10M_points"] =
      seconds / static_cast<double>(state.iterations()) * 1e7 / static_cast<double>(fibers->GetNumberOfPoints());
  }

  void BM_JoinAlgebra(benchmark::State& state)
  {
    SetThreads(state, 1);
    const long long n = state.range(0);
    mitk::FilteredFiberBundle* bundle = Bundle(n);
    auto dataset = mitk::DataNode::New();
    FiberNodeMap nodes;
    Filtering filtering(nodes);
    filtering.SetLengths(0, 1e9f);
    filtering.AddDataset(dataset, bundle);
    // Three regions with random results: two positive lines and one NOT line.
    std::vector<mitk::Cuboid::Pointer> regions;
    auto group = mitk::DataNode::New();
    std::mt19937 random(5);
    auto& info = const_cast<DataSetInfo&>(filtering.GetDatasets().at(dataset));
    for (int r = 0; r < 3; ++r)
    {
      regions.push_back(mitk::Cuboid::New());
      Result& result = info.m_Results[regions.back()];
      for (FiberIdSet& set : result.m_Sets)
      {
        set.Reset(static_cast<std::size_t>(n));
        for (long long i = 0; i < n; ++i)
          if (random() % 2)
            set.Insert(i);
      }
      TractGroup::Line& line = info.m_TractGroups[group].m_Lines[regions.back()];
      line.m_Active = true;
      line.m_Not = r == 2;
    }
    FiberIdSet out(static_cast<std::size_t>(n));
    for (auto _ : state)
    {
      out.Clear();
      benchmark::DoNotOptimize(filtering.JoinAndExclude(dataset, group, out));
    }
    state.counters["selected"] = static_cast<double>(out.Count());
  }

  void BM_IndexListRebuild(benchmark::State& state)
  {
    SetThreads(state, 1);
    const long long n = state.range(0);
    FiberMapperData data;
    data.m_Bundle = Bundle(n);
    FiberIdSet half(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; i += 2)
      half.Insert(i);
    for (auto _ : state)
    {
      data.ClearIndices();
      data.SetIndices(nullptr, half);
    }
    state.counters["segments"] = static_cast<double>(data.m_Indices.size() / 2);
  }
  // The export that saving a dataset runs: every fiber visible, with colours and properties.
  void BM_FiberBundleFromData(benchmark::State& state)
  {
    const long long n = state.range(0);
    FiberMapperData data;
    data.m_Bundle = Bundle(n);
    FiberIdSet all(static_cast<std::size_t>(n));
    all.Fill();
    data.SetIndices(nullptr, all);
    for (auto _ : state)
      benchmark::DoNotOptimize(data.FiberBundleFromData(true, true));
  }
} // namespace

// Arguments: fiber count, threads (0: all cores).
#define FIBER_COUNTS ->Args({100000, 0})->Args({100000, 1})->Args({1000000, 0})->Args({1000000, 1})->Args({5000000, 0})
BENCHMARK(BM_DragCuboid10mm) FIBER_COUNTS->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragCuboid40mm) FIBER_COUNTS->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseCuboid10mm) FIBER_COUNTS->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseCuboid40mm) FIBER_COUNTS->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeBuild)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinAlgebra)->Args({500000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexListRebuild)->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiberBundleFromData)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
