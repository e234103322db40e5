// "Binary image" and "Density image" of the visible fibers, on the synthetic tractogram and the
// 1.25 mm anatomy grid:
//  - BM_BinaryImageEntry, BM_DensityImageEntry: the whole entry as the user runs it (the
//    action's Run over a storage that holds the tractogram and the reference anatomy: union,
//    spline resampling for density, the filter, the conversion to an image and the new node);
//  - BM_BinaryMap, BM_DensityMap: the same steps one by one (union, spline, filter, node);
//  - BM_UnionBesideCopy: the union of the visible fibers beside a plain copy of their points and
//    colours (what the new bundle holds) into fresh memory on the work team, its floor, and beside
//    its fair floor, the data any such copy moves (the point ids read, points and colours copied
//    through them, the new connectivity written) with each huge page first touched by one thread;
//    the bundle coloured by orientation (the union colours the copy) or uniformly (it copies them).
//
// Arguments: fibers, [colours: 0 by orientation, 1 uniform,] thread mode (0 all cores, 1 one
// thread, -1 alternating all cores and one thread run by run in one process: the median of the
// ratio of neighbouring runs is reported as median_pair_ratio). Counters: median milliseconds,
// the processor time of the whole process during the filter (filter_cpu_ms), and the peak memory
// of the filter beyond what the process held before it (filter_peak_MiB) against the size of the
// output image.
//
//   bin/AxonelDensityMapBenchmark --benchmark_filter=BM_DensityImageEntry/1000000/0
//
// `--digest [--fibers=N]` prints digests of the union, the spline resampling and both maps
// (two bundles: every third fiber of one visible, the other coloured), to compare two builds.
//
// The same fibers and grid for another tool: `--peer_files=DIR [--fibers=N]` writes
// DIR/synthetic.tck (the fibers, as the application saves them) and DIR/grid.mif (an empty
// image of the anatomy's grid in the file's coordinates) and exits; then for instance
//   tckmap -template DIR/grid.mif DIR/synthetic.tck DIR/tdi.mif -force

#include "BundleDigest.h"
#include "ProcessMemory.h"
#include "SyntheticTractogram.h"

#include <BinaryImageAction.h>
#include <DensityImageAction.h>
#include <TractDensityImage.h>

#include <FiberKernels.h>
#include <HugePages.h>
#include <MRtrixTck.h>
#include <OrvekFiberNodeSetup.h>
#include <OrvekPropertyKeys.h>
#include <OrvekWorkTeam.h>

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkLog.h>
#include <mitkPixelType.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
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

  // The median ratio of neighbouring runs, all cores over one thread.
  double MedianPairRatio(const std::vector<double>& allCores, const std::vector<double>& oneThread)
  {
    std::vector<double> ratios;
    for (size_t k = 0; k < allCores.size() && k < oneThread.size(); ++k)
      ratios.push_back(allCores[k] / oneThread[k]);
    return Median(ratios);
  }

  // One tractogram node, all fibers visible, and the anatomy node of the grid, in a storage
  // where the anatomy is the reference; one scene at a time (the last one asked for).
  struct Scene
  {
    long long numFibers = -1;
    bool uniform = false;
    mitk::DataNode::Pointer fibers;
    mitk::DataNode::Pointer anatomy;
    mitk::DataStorage::Pointer storage;
  };

  Scene& SceneOf(long long numFibers, bool uniform = false)
  {
    static Scene scene;
    if (scene.fibers && scene.numFibers == numFibers && scene.uniform == uniform)
      return scene;
    scene = Scene();
    scene.numFibers = numFibers;
    scene.uniform = uniform;
    auto bundle = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(numFibers));
    if (uniform)
      bundle->SetFiberColors(200, 120, 40);
    // Every fiber visible, set as the filtering engine sets it.
    std::vector<std::uint64_t> all(static_cast<size_t>(numFibers + 63) / 64, ~std::uint64_t(0));
    if (numFibers % 64 != 0)
      all.back() = (std::uint64_t(1) << (numFibers % 64)) - 1;
    bundle->SetVisibleFibers(all.data(), all.size());
    scene.fibers = mitk::DataNode::New();
    scene.fibers->SetData(bundle);
    scene.fibers->SetName("synthetic");
    auto image = mitk::Image::New();
    const unsigned int dims[3] = {SyntheticTractogram::GridSize[0], SyntheticTractogram::GridSize[1],
                                  SyntheticTractogram::GridSize[2]};
    image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
    mitk::Vector3D spacing;
    spacing.Fill(SyntheticTractogram::VoxelSize);
    image->GetGeometry()->SetSpacing(spacing);
    scene.anatomy = mitk::DataNode::New();
    scene.anatomy->SetData(image);
    scene.anatomy->SetName("anatomy");
    scene.anatomy->SetBoolProperty(Orvek::PropertyKeys::Anat, true);
    scene.storage = mitk::DataStorage::New();
    scene.storage->Add(scene.fibers);
    scene.storage->Add(scene.anatomy);
    return scene;
  }

  using Clock = std::chrono::steady_clock;
  double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

  // Helpers of the work team for a run: all, or none (one thread).
  unsigned int Helpers(bool oneThread) { return oneThread ? 0 : Orvek::Fiber::WorkTeam::Instance().Slots() - 1; }

  // Runs of one benchmark in a thread mode, timed per mode.
  struct ModeRuns
  {
    explicit ModeRuns(int mode) : mode(mode) {}
    bool OneThread() const { return mode < 0 ? run % 2 == 1 : mode == 1; }
    void Add(double ms)
    {
      all.push_back(ms);
      byMode[OneThread() ? 1 : 0].push_back(ms);
      ++run;
    }
    void Report(benchmark::State& state, const char* name) const
    {
      state.counters[name] = Median(all);
      if (mode < 0)
      {
        state.counters[std::string(name) + "_all_cores"] = Median(byMode[0]);
        state.counters[std::string(name) + "_one_thread"] = Median(byMode[1]);
        state.counters["median_pair_ratio"] = MedianPairRatio(byMode[0], byMode[1]);
      }
      state.counters["threads"] = mode == 1 ? 1 : Orvek::Fiber::WorkTeam::Instance().Slots();
    }

    int mode;
    int run = 0;
    std::vector<double> all, byMode[2];
  };

  template <typename TPixel>
  void MapBenchmark(benchmark::State& state, bool density)
  {
    mitk::SetConsoleLogEnabled(false);
    Scene& scene = SceneOf(state.range(0));
    ModeRuns runs(static_cast<int>(state.range(1)));
    std::vector<double> unionMs, splineMs, filterMs, filterCpuMs, nodeMs;
    double peakMiB = 0, imageMiB = 0;
    for (auto _ : state)
    {
      const Orvek::Fiber::ScopedHelperLimit helpers(Helpers(runs.OneThread()));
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
      peakMiB = std::max(peakMiB, (ReadKiB("VmHWM:") - before) / 1024.0);
      if (!map)
      {
        state.SkipWithError("no map");
        break;
      }
      imageMiB = map->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(TPixel) / 1048576.0;
      start = Clock::now();
      auto node = Orvek::Fiber::MakeMapNode<TPixel>(map, density ? "Density Map" : "Binary Map", !density);
      nodeMs.push_back(Ms(start));
      runs.Add(ms);
    }
    state.counters["union_ms"] = Median(unionMs);
    if (density)
      state.counters["spline_ms"] = Median(splineMs);
    state.counters["node_ms"] = Median(nodeMs);
    state.counters["filter_cpu_ms"] = Median(filterCpuMs);
    runs.Report(state, "filter_ms");
    state.counters["filter_peak_MiB"] = peakMiB;
    state.counters["image_MiB"] = imageMiB;
  }

  void BM_BinaryMap(benchmark::State& state) { MapBenchmark<unsigned char>(state, false); }
  void BM_DensityMap(benchmark::State& state) { MapBenchmark<float>(state, true); }

  // The entry as the data manager runs it; the node it adds is removed after each run.
  template <typename TAction>
  void EntryBenchmark(benchmark::State& state, const char* mapName)
  {
    mitk::SetConsoleLogEnabled(false);
    Scene& scene = SceneOf(state.range(0));
    ModeRuns runs(static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
      {
        const Orvek::Fiber::ScopedHelperLimit helpers(Helpers(runs.OneThread()));
        TAction action;
        action.SetDataStorage(scene.storage);
        const auto start = Clock::now();
        action.Run({scene.fibers});
        runs.Add(Ms(start));
      }
      state.PauseTiming();
      mitk::DataNode* map = scene.storage->GetNamedNode(mapName);
      if (!map)
      {
        state.SkipWithError("no map");
        break;
      }
      scene.storage->Remove(map);
      state.ResumeTiming();
    }
    runs.Report(state, "entry_ms");
  }

  void BM_BinaryImageEntry(benchmark::State& state) { EntryBenchmark<BinaryImageAction>(state, "Binary Map"); }
  void BM_DensityImageEntry(benchmark::State& state) { EntryBenchmark<DensityImageAction>(state, "Density Map"); }

  // The floor of the union: the visible fibers' points and colours copied into fresh memory (huge
  // pages asked for), a block of fibers per item of the work team.
  double CopyMs(const mitk::FilteredFiberBundle* bundle)
  {
    using namespace Orvek::Fiber;
    const FiberLines lines(bundle->GetFiberPolyData());
    const auto* from = static_cast<const float*>(bundle->GetFiberPolyData()->GetPoints()->GetVoidPointer(0));
    const unsigned char* rgba = bundle->GetFiberColors()->GetPointer(0);
    const auto numFibers = static_cast<size_t>(lines.NumberOfCells());
    const size_t numPoints = static_cast<size_t>(lines.NumberOfIds());
    const auto start = Clock::now();
    const size_t pointBytes = 12 * numPoints, colourBytes = 4 * numPoints;
    auto* points = static_cast<unsigned char*>(std::malloc(pointBytes));
    auto* colors = static_cast<unsigned char*>(std::malloc(colourBytes));
    AdviseHugePages(points, pointBytes);
    AdviseHugePages(colors, colourBytes);
    RunBlocks(numFibers, FiberBlock, [&](size_t first, size_t last, unsigned int) {
      for (size_t i = first; i < last; ++i)
      {
        // The synthetic fibers hold consecutive ids.
        const size_t at = static_cast<size_t>(lines.Begin(static_cast<vtkIdType>(i)));
        const size_t n = static_cast<size_t>(lines.Size(static_cast<vtkIdType>(i)));
        std::memcpy(points + 12 * at, from + 3 * at, 12 * n);
        std::memcpy(colors + 4 * at, rgba + 4 * at, 4 * n);
      }
    });
    benchmark::DoNotOptimize(points);
    benchmark::DoNotOptimize(colors);
    const double ms = Ms(start);
    std::free(points);
    std::free(colors);
    return ms;
  }

  // The fair floor of the union: what any copy of the visible fibers into a new bundle moves. Each
  // fiber's point ids are read and its points and colours copied through them, and the new
  // connectivity 0, 1, 2, ... is written, into fresh memory (huge pages asked for), in runs of
  // points whose colours fill a huge page (each page first touched by one thread alone).
  double FairCopyMs(const mitk::FilteredFiberBundle* bundle)
  {
    using namespace Orvek::Fiber;
    const FiberLines lines(bundle->GetFiberPolyData());
    const auto* from = static_cast<const float*>(bundle->GetFiberPolyData()->GetPoints()->GetVoidPointer(0));
    const auto* rgba = reinterpret_cast<const std::uint32_t*>(bundle->GetFiberColors()->GetPointer(0));
    const auto numFibers = static_cast<size_t>(lines.NumberOfCells());
    const size_t numPoints = static_cast<size_t>(lines.NumberOfIds());
    const auto start = Clock::now();
    // Whole huge pages, as the union's arrays.
    constexpr size_t Huge = size_t(1) << 21;
    auto huge = [](size_t bytes) { return std::aligned_alloc(Huge, (bytes + Huge - 1) / Huge * Huge); };
    const size_t pointBytes = 12 * numPoints, colourBytes = 4 * numPoints, idBytes = 4 * numPoints;
    auto* points = static_cast<float*>(huge(pointBytes));
    auto* colors = static_cast<std::uint32_t*>(huge(colourBytes));
    auto* ids = static_cast<std::int32_t*>(huge(idBytes));
    AdviseHugePages(points, pointBytes);
    AdviseHugePages(colors, colourBytes);
    AdviseHugePages(ids, idBytes);
    constexpr size_t Run = size_t(1) << 19;
    // The synthetic fibers are stored in order: the fibers that start in a run follow each other.
    auto firstFiber = [&](size_t point) {
      size_t lo = 0, hi = numFibers;
      while (lo < hi)
      {
        const size_t mid = (lo + hi) / 2;
        if (static_cast<size_t>(lines.Begin(static_cast<vtkIdType>(mid))) < point)
          lo = mid + 1;
        else
          hi = mid;
      }
      return lo;
    };
    lines.Typed([&](const auto*, const auto* connectivity) {
      WorkTeam::Instance().Run((numPoints + Run - 1) / Run, [&](size_t r, unsigned int) {
        const size_t last = firstFiber((r + 1) * Run);
        for (size_t i = firstFiber(r * Run); i < last; ++i)
        {
          const size_t at = static_cast<size_t>(lines.Begin(static_cast<vtkIdType>(i)));
          const size_t n = static_cast<size_t>(lines.Size(static_cast<vtkIdType>(i)));
          for (size_t j = at; j < at + n; ++j)
          {
            const auto id = static_cast<size_t>(connectivity[j]);
            points[3 * j] = from[3 * id];
            points[3 * j + 1] = from[3 * id + 1];
            points[3 * j + 2] = from[3 * id + 2];
            colors[j] = rgba[id];
            ids[j] = static_cast<std::int32_t>(j);
          }
        }
      });
    });
    benchmark::DoNotOptimize(points);
    benchmark::DoNotOptimize(colors);
    benchmark::DoNotOptimize(ids);
    const double ms = Ms(start);
    std::free(points);
    std::free(colors);
    std::free(ids);
    return ms;
  }

  void BM_UnionBesideCopy(benchmark::State& state)
  {
    mitk::SetConsoleLogEnabled(false);
    const bool uniform = state.range(1) != 0;
    Scene& scene = SceneOf(state.range(0), uniform);
    const auto* bundle = dynamic_cast<const mitk::FilteredFiberBundle*>(scene.fibers->GetData());
    ModeRuns runs(static_cast<int>(state.range(2)));
    std::vector<double> copyMs, fairMs;
    for (auto _ : state)
    {
      const Orvek::Fiber::ScopedHelperLimit helpers(Helpers(runs.OneThread()));
      const auto start = Clock::now();
      auto merged = Orvek::Fiber::Union(std::vector<const mitk::DataNode*>{scene.fibers.GetPointer()});
      runs.Add(Ms(start));
      state.PauseTiming();
      merged = nullptr;
      copyMs.push_back(CopyMs(bundle));
      fairMs.push_back(FairCopyMs(bundle));
      state.ResumeTiming();
    }
    runs.Report(state, "union_ms");
    state.counters["copy_ms"] = Median(copyMs);
    state.counters["ratio_to_copy"] = Median(runs.all) / Median(copyMs);
    state.counters["fair_copy_ms"] = Median(fairMs);
    state.counters["ratio_to_fair_copy"] = Median(runs.all) / Median(fairMs);
  }

  // The synthetic tractogram as a .tck file and the anatomy's grid as an MRtrix image whose
  // transform takes the .tck file's coordinates (x and y negated) to the same voxels.
  int WritePeerFiles(const std::string& dir, long long numFibers)
  {
    auto fibers = SyntheticTractogram::Make(numFibers);
    if (!WriteTck(dir + "/synthetic.tck", fibers))
      return 1;
    const int* size = SyntheticTractogram::GridSize;
    const double v = SyntheticTractogram::VoxelSize;
    std::string header = "mrtrix image\ndim: " + std::to_string(size[0]) + "," + std::to_string(size[1]) + "," +
                         std::to_string(size[2]) + "\nvox: " + std::to_string(v) + "," + std::to_string(v) + "," +
                         std::to_string(v) +
                         "\nlayout: +0,+1,+2\ndatatype: UInt8\ntransform: -1,0,0,0\ntransform: 0,-1,0,0\n"
                         "transform: 0,0,1,0\nfile: . 1024\nEND\n";
    header.resize(1024, '\0');
    std::ofstream grid(dir + "/grid.mif", std::ios::binary | std::ios::trunc);
    grid.write(header.data(), static_cast<std::streamsize>(header.size()));
    const std::vector<char> zeros(static_cast<size_t>(size[0]) * size[1] * size[2], 0);
    grid.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    if (!grid.good())
      return 1;
    std::cout << "wrote " << dir << "/synthetic.tck (" << numFibers << " fibers) and " << dir << "/grid.mif\n";
    return 0;
  }
  template <typename TPixel>
  std::uint64_t MapDigest(const mitk::FilteredFiberBundle::Pointer& fibers, const mitk::DataNode* anatomy, bool binary)
  {
    auto map = Orvek::Fiber::GetTractDensityImage<TPixel>(fibers, anatomy, binary);
    BundleDigest::Digest d;
    if (map)
      d.Add(map->GetBufferPointer(), map->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(TPixel));
    return d.h;
  }

  int PrintDigests(long long numFibers)
  {
    mitk::SetConsoleLogEnabled(false);
    using BundleDigest::Colors;
    using BundleDigest::Fibers;
    using BundleDigest::Lengths;
    Scene& scene = SceneOf(numFibers);
    auto* first = dynamic_cast<mitk::FilteredFiberBundle*>(scene.fibers->GetData());
    first->m_VisibleFibers.clear();
    for (long long i = 0; i < numFibers; i += 3)
      first->m_VisibleFibers.insert(i);
    auto second = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(numFibers / 2 + 1, 17));
    second->SetFiberColors(30, 60, 90);
    for (long long i = 0; i <= numFibers / 2; ++i)
      second->m_VisibleFibers.insert(i);
    auto other = mitk::DataNode::New();
    other->SetData(second);
    const std::vector<const mitk::DataNode*> lists[2] = {{scene.fibers}, {scene.fibers, other}};
    for (const auto& nodes : lists)
    {
      auto merged = Orvek::Fiber::Union(nodes);
      std::printf("union of %zu: %016llx colours %016llx lengths and geometry %016llx coding %d\n", nodes.size(),
                  static_cast<unsigned long long>(Fibers(merged)), static_cast<unsigned long long>(Colors(merged)),
                  static_cast<unsigned long long>(Lengths(merged)), static_cast<int>(merged->m_Coloring));
      std::printf("  binary map %016llx\n",
                  static_cast<unsigned long long>(MapDigest<unsigned char>(merged, scene.anatomy, true)));
      merged->ResampleSpline(1.0f);
      std::printf("  spline %016llx colours %016llx lengths and geometry %016llx coding %d\n",
                  static_cast<unsigned long long>(Fibers(merged)), static_cast<unsigned long long>(Colors(merged)),
                  static_cast<unsigned long long>(Lengths(merged)), static_cast<int>(merged->m_Coloring));
      std::printf("  density map %016llx\n",
                  static_cast<unsigned long long>(MapDigest<float>(merged, scene.anatomy, false)));
    }
    return 0;
  }
} // namespace

BENCHMARK(BM_BinaryImageEntry)
  ->ArgsProduct({{100000, 1000000}, {0, 1, -1}})
  ->Iterations(6)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
BENCHMARK(BM_DensityImageEntry)
  ->ArgsProduct({{100000, 1000000}, {0, 1, -1}})
  ->Iterations(6)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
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
BENCHMARK(BM_UnionBesideCopy)
  ->ArgsProduct({{100000, 1000000}, {0, 1}, {0, 1, -1}})
  ->Iterations(6)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

int main(int argc, char** argv)
{
  std::string peerDir;
  long long numFibers = 1000000;
  bool digest = false;
  int kept = 1;
  for (int k = 1; k < argc; ++k)
  {
    const std::string arg = argv[k];
    if (arg.rfind("--peer_files=", 0) == 0)
      peerDir = arg.substr(13);
    else if (arg == "--digest")
      digest = true;
    else if (arg.rfind("--fibers=", 0) == 0)
      numFibers = std::atoll(arg.c_str() + 9);
    else
      argv[kept++] = argv[k];
  }
  if (!peerDir.empty())
    return WritePeerFiles(peerDir, numFibers);
  if (digest)
    return PrintDigests(numFibers);
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
