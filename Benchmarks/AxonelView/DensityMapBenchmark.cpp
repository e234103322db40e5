// "Binary image" and "Density image" of the visible fibers as the actions make them, on the
// synthetic tractogram and the 1.25 mm anatomy grid, split into their steps: the union of the
// visible fibers, the spline resampling (density only) and the filter (the streamed linear
// resampling and the mapping).
//
// Arguments: fibers, thread mode (0 all cores, 1 one thread, -1 alternating all cores and one
// thread run by run in one process: the median of the ratio of neighbouring runs is reported as
// median_pair_ratio). Counters: median milliseconds per step, the processor time of the whole
// process during the filter (filter_cpu_ms), and the peak memory of the filter
// beyond what the process held before it (filter_peak_MiB) against the size of the output image.
//
//   bin/AxonelDensityMapBenchmark --benchmark_filter=BM_DensityMap/1000000/-1

#include "ProcessMemory.h"
#include "SyntheticTractogram.h"

#include <TractDensityImage.h>

#include <OrvekFiberNodeSetup.h>
#include <OrvekWorkTeam.h>

#include <mitkDataNode.h>
#include <mitkImage.h>
#include <mitkLog.h>
#include <mitkPixelType.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

  using ProcessMemory::ReadKiB;
  using ProcessMemory::ResetPeak;

  // Processor time of the whole process, all threads, in seconds.
  double ProcessSeconds()
  {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }

  double Median(std::vector<double> values)
  {
    if (values.empty())
      return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

  // One tractogram node, all fibers visible, and the anatomy node of the grid; made once per
  // fiber count.
  struct Scene
  {
    mitk::DataNode::Pointer fibers;
    mitk::DataNode::Pointer anatomy;
  };

  Scene& SceneOf(long long numFibers)
  {
    static std::map<long long, Scene> scenes;
    Scene& scene = scenes[numFibers];
    if (scene.fibers)
      return scene;
    auto bundle = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(numFibers));
    for (long long i = 0; i < numFibers; ++i)
      bundle->m_VisibleFibers.insert(i);
    scene.fibers = mitk::DataNode::New();
    scene.fibers->SetData(bundle);
    auto image = mitk::Image::New();
    const unsigned int dims[3] = {SyntheticTractogram::GridSize[0], SyntheticTractogram::GridSize[1],
                                  SyntheticTractogram::GridSize[2]};
    image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
    mitk::Vector3D spacing;
    spacing.Fill(SyntheticTractogram::VoxelSize);
    image->GetGeometry()->SetSpacing(spacing);
    scene.anatomy = mitk::DataNode::New();
    scene.anatomy->SetData(image);
    return scene;
  }

  using Clock = std::chrono::steady_clock;
  double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

  template <typename TPixel>
  void MapBenchmark(benchmark::State& state, bool density)
  {
    mitk::SetConsoleLogEnabled(false);
    Scene& scene = SceneOf(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    std::vector<double> unionMs, splineMs, filterMs, filterCpuMs, modeMs[2], ratios;
    double peakMiB = 0, imageMiB = 0;
    int run = 0;
    for (auto _ : state)
    {
      const int single = mode < 0 ? run % 2 : mode;
      // One thread: the work team's helpers left out.
      const Orvek::Fiber::ScopedHelperLimit helpers(single ? 0 : Orvek::Fiber::WorkTeam::Instance().Slots() - 1);
      auto start = Clock::now();
      auto merged = Orvek::Fiber::Union(std::vector<const mitk::DataNode*>{scene.fibers.GetPointer()});
      unionMs.push_back(Ms(start));
      if (density)
      {
        start = Clock::now();
        merged->ResampleSpline(1.0f);
        splineMs.push_back(Ms(start));
      }
      const long before = ReadKiB("VmRSS:");
      ResetPeak();
      start = Clock::now();
      const double cpuStart = ProcessSeconds();
      auto map = Orvek::Fiber::GetTractDensityImage<TPixel>(merged, scene.anatomy, !density);
      const double ms = Ms(start);
      filterMs.push_back(ms);
      filterCpuMs.push_back(1000 * (ProcessSeconds() - cpuStart));
      modeMs[single].push_back(ms);
      if (mode < 0 && single == 1)
        ratios.push_back(modeMs[0].back() / ms);
      peakMiB = std::max(peakMiB, (ReadKiB("VmHWM:") - before) / 1024.0);
      if (!map)
      {
        state.SkipWithError("no map");
        break;
      }
      imageMiB = map->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(TPixel) / 1048576.0;
      ++run;
    }
    state.counters["union_ms"] = Median(unionMs);
    if (density)
      state.counters["spline_ms"] = Median(splineMs);
    state.counters["filter_ms"] = Median(filterMs);
    state.counters["filter_cpu_ms"] = Median(filterCpuMs);
    if (mode < 0)
    {
      state.counters["filter_all_cores_ms"] = Median(modeMs[0]);
      state.counters["filter_one_thread_ms"] = Median(modeMs[1]);
      state.counters["median_pair_ratio"] = Median(ratios);
    }
    state.counters["threads"] = mode == 1 ? 1 : Orvek::Fiber::WorkTeam::Instance().Slots();
    state.counters["filter_peak_MiB"] = peakMiB;
    state.counters["image_MiB"] = imageMiB;
  }

  void BM_BinaryMap(benchmark::State& state) { MapBenchmark<unsigned char>(state, false); }
  void BM_DensityMap(benchmark::State& state) { MapBenchmark<float>(state, true); }
} // namespace

BENCHMARK(BM_BinaryMap)
  ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, -1}})
  ->Iterations(6)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
BENCHMARK(BM_DensityMap)
  ->ArgsProduct({{100000, 1000000}, {0, 1, -1}})
  ->Iterations(4)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

BENCHMARK_MAIN();
