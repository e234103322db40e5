// "Binary image" and "Density image" of the visible fibers, on the synthetic tractogram and the
// 1.25 mm anatomy grid, set up by the calls the program makes (the engine files and filters the
// tractogram, "Show all streamlines" filters it again and measures the visible fibers):
//  - BM_BinaryImageEntry, BM_DensityImageEntry: the whole entry as the data manager runs it (the
//    action's Run over the storage: the shown fibers mapped where they lie, spline-resampled
//    first for density, the conversion to an image and the new node, which the engine files);
//  - BM_BinaryMap, BM_DensityMap: the map and the node alone, with the processor time of the
//    whole process during the map (map_cpu_ms) and its peak memory beyond what the process held
//    before (map_peak_MiB) against the size of the output image.
// The same entries clicked in the program: Benchmarks/Program/time-map-entries, which times
// MRtrix's tckmap on the same streamlines and grid in the same run.
//
// Arguments: fibers, thread mode (0 all cores, 1 one thread, -1 alternating all cores and one
// thread run by run in one process: the median of the ratio of neighbouring runs is reported as
// median_pair_ratio). Counters: median milliseconds.
//
//   bin/AxonelDensityMapBenchmark --benchmark_filter=BM_DensityImageEntry/1000000/0
//
// `--digest [--fibers=N]` prints digests of the union, the spline resampling and both maps of the
// union, and of both maps the entries make of the shown fibers (two bundles: every third fiber
// of one visible, the other coloured), to compare two builds.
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

#include <MRtrixTck.h>
#include <OrvekCallback.h>
#include <OrvekDataManager.h>
#include <OrvekFiberNodeSetup.h>
#include <OrvekFibersManager.h>
#include <OrvekGroupNodes.h>
#include <OrvekPropertyKeys.h>
#include <OrvekWorkTeam.h>

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkLog.h>
#include <mitkMessage.h>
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

  // A storage with the fiber engine, fed as the analysis view feeds it, holding the anatomy of
  // the grid and one tractogram, set up by the calls the program makes when a user opens both,
  // takes the anatomy as the reference and clicks "Show all streamlines": the tractogram is
  // filed and filtered, then filtered again with every fiber shown and its statistics measured
  // over the visible set. A map node an entry adds is filed by the engine as in the program. One
  // scene at a time (the last one asked for).
  struct Scene
  {
    Scene() : storage(mitk::DataStorage::New()), dataManager(storage), groups(callback, dataManager),
              manager(dataManager, callback, groups, [](mitk::DataNode*) {})
    {
      storage->AddNodeEvent.AddListener(
        mitk::MessageDelegate1<Scene, const mitk::DataNode*>(this, &Scene::NodeAdded));
      storage->RemoveNodeEvent.AddListener(
        mitk::MessageDelegate1<Scene, const mitk::DataNode*>(this, &Scene::NodeRemoved));
    }
    ~Scene()
    {
      storage->AddNodeEvent.RemoveListener(
        mitk::MessageDelegate1<Scene, const mitk::DataNode*>(this, &Scene::NodeAdded));
      storage->RemoveNodeEvent.RemoveListener(
        mitk::MessageDelegate1<Scene, const mitk::DataNode*>(this, &Scene::NodeRemoved));
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The analysis view's handlers of the storage's node events.
    void NodeAdded(const mitk::DataNode* constNode)
    {
      auto* node = const_cast<mitk::DataNode*>(constNode);
      if (dataManager.IsBeingMoved(node) || manager.IsMovingNodes())
        return;
      if (manager.UpdateGroupIfRequired(node))
        manager.GroupAdded(node);
      else
      {
        if (auto* bundle = dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()))
          manager.m_Filtering.SetLengths(0, bundle->GetWholeMaxFiberLength() + 1);
        manager.NodeAdded(node);
      }
    }
    void NodeRemoved(const mitk::DataNode* node)
    {
      if (!dataManager.IsBeingMoved(node) && !manager.IsMovingNodes())
        manager.NodeRemoved(const_cast<mitk::DataNode*>(node));
    }

    long long numFibers = -1;
    mitk::DataStorage::Pointer storage;
    Orvek::DataManager dataManager;
    Orvek::Callback callback;
    Orvek::Fiber::GroupNodes groups;
    Orvek::Fiber::FibersManager manager;
    mitk::DataNode::Pointer fibers;
    mitk::DataNode::Pointer anatomy;
  };

  Scene& SceneOf(long long numFibers)
  {
    static std::unique_ptr<Scene> scene;
    if (scene && scene->numFibers == numFibers)
      return *scene;
    scene.reset();
    scene = std::make_unique<Scene>();
    scene->numFibers = numFibers;

    auto image = mitk::Image::New();
    const unsigned int dims[3] = {SyntheticTractogram::GridSize[0], SyntheticTractogram::GridSize[1],
                                  SyntheticTractogram::GridSize[2]};
    image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
    mitk::Vector3D spacing;
    spacing.Fill(SyntheticTractogram::VoxelSize);
    image->GetGeometry()->SetSpacing(spacing);
    scene->anatomy = mitk::DataNode::New();
    scene->anatomy->SetData(image);
    scene->anatomy->SetName("anatomy");
    scene->storage->Add(scene->anatomy);

    auto bundle = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(numFibers));
    scene->fibers = mitk::DataNode::New();
    scene->fibers->SetData(bundle);
    scene->fibers->SetName("synthetic");
    scene->storage->Add(scene->fibers);

    // The reference anatomy, then "Show all streamlines", as the panel hands them to the engine.
    scene->manager.SetAnat(scene->anatomy, image);
    scene->manager.m_Filtering.SetSkipParameters(1.0f, 10000, true);
    scene->manager.UpdateAllFibers();
    scene->manager.m_Filtering.WaitForAllFutures();
    if (bundle->m_VisibleFibers.size() != numFibers)
      std::cerr << "the scene shows " << bundle->m_VisibleFibers.size() << " of " << numFibers << " fibers\n";
    return *scene;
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
    std::vector<double> mapCpuMs, nodeMs;
    double peakMiB = 0, imageMiB = 0;
    for (auto _ : state)
    {
      const Orvek::Fiber::ScopedHelperLimit helpers(Helpers(runs.OneThread()));
      const long before = ReadKiB("VmRSS:");
      ResetPeak();
      auto start = Clock::now();
      const double cpuStart = ProcessSeconds();
      std::uint64_t sourcePoints = 0;
      auto map = Orvek::Fiber::GetShownFibersMap<TPixel>(Orvek::Fiber::ShownBundles({scene.fibers.GetPointer()}),
                                                         scene.anatomy, !density, &sourcePoints);
      const double ms = Ms(start);
      mapCpuMs.push_back(1000 * (ProcessSeconds() - cpuStart));
      peakMiB = std::max(peakMiB, (ReadKiB("VmHWM:") - before) / 1024.0);
      if (!map || sourcePoints == 0)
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
    state.counters["node_ms"] = Median(nodeMs);
    state.counters["map_cpu_ms"] = Median(mapCpuMs);
    runs.Report(state, "map_ms");
    state.counters["map_peak_MiB"] = peakMiB;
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
      // The maps the entries make, of the shown fibers where they lie: equal to the two above.
      const auto bundles = Orvek::Fiber::ShownBundles(nodes);
      for (const bool binary : {true, false})
      {
        std::uint64_t points = 0;
        BundleDigest::Digest d;
        if (binary)
        {
          auto map = Orvek::Fiber::GetShownFibersMap<unsigned char>(bundles, scene.anatomy, true, &points);
          d.Add(map->GetBufferPointer(), map->GetLargestPossibleRegion().GetNumberOfPixels());
        }
        else
        {
          auto map = Orvek::Fiber::GetShownFibersMap<float>(bundles, scene.anatomy, false, &points);
          d.Add(map->GetBufferPointer(), map->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(float));
        }
        std::printf("  %s map of the shown fibers %016llx\n", binary ? "binary" : "density",
                    static_cast<unsigned long long>(d.h));
      }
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
