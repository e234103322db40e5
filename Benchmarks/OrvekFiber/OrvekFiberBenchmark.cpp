// The fiber engine as the application runs it: drag steps and releases of a selection object
// over a large tractogram, octree builds, tract-group joins and index list rebuilds.
#include "OrvekFiberBenchmarkScene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Orvek::Fiber;

namespace
{
  using namespace OrvekFiberBench;

  // The work team's threads (one per processor the process may use): "all cores" of the thread
  // arguments 0 and -1.
  const int AllThreads = static_cast<int>(WorkTeam::Instance().Slots());

  void UseThreads(int threads) { WorkTeam::Instance().SetHelperLimit(static_cast<unsigned int>(threads - 1)); }

  void SetThreads(benchmark::State& state, int index)
  {
    const int threads = state.range(index) > 0 ? static_cast<int>(state.range(index)) : AllThreads;
    UseThreads(threads);
    state.counters["threads"] = threads;
  }

  // Times the three phases of drag or release steps, the hit test, the filtering and the lists
  // that the mappers take from the index data, and reports their medians and the 90th
  // percentile of whole steps. With a thread argument of -1, steps alternate between all cores (mode
  // 0) and one thread (mode 1) in the same process, so that both see the same load; their median
  // step times are reported apart.
  class StepPhases
  {
  public:
    explicit StepPhases(benchmark::State& state) : m_Alternates(state.range(1) < 0)
    {
      for (std::vector<double>* ms :
           {&m_Hit, &m_Filter, &m_Lists, &m_Steps, &m_Threads[0], &m_Threads[1], &m_ModeHit[0], &m_ModeHit[1],
            &m_ModeFilter[0], &m_ModeFilter[1]})
        ms->reserve(200);
    }
    bool Alternates() const { return m_Alternates; }
    void Before(int mode) const
    {
      if (m_Alternates)
        UseThreads(mode ? 1 : AllThreads);
    }
    // Runs hit(), then filter() and lists() when hit() returned true; only such steps are
    // recorded. Steps of the same group (neighbouring drag steps, visits of one release place)
    // are compared across modes.
    template <typename H, typename F, typename L>
    void Run(int mode, int group, H&& hit, F&& filter, L&& lists)
    {
      const auto t0 = Clock::now();
      if (!hit())
        return;
      const auto t1 = Clock::now();
      filter();
      const auto tf = Clock::now();
      lists();
      const auto t2 = Clock::now();
      m_Hit.push_back(Ms(t1 - t0));
      m_Filter.push_back(Ms(tf - t1));
      m_Lists.push_back(Ms(t2 - tf));
      m_Steps.push_back(Ms(t2 - t0));
      m_Threads[mode].push_back(Ms(t2 - t0));
      m_ModeHit[mode].push_back(Ms(t1 - t0));
      m_ModeFilter[mode].push_back(Ms(tf - t1));
      if (m_Groups.size() <= static_cast<size_t>(group))
        m_Groups.resize(static_cast<size_t>(group) + 1);
      m_Groups[static_cast<size_t>(group)].ms[mode] += Ms(t2 - t0);
      ++m_Groups[static_cast<size_t>(group)].steps[mode];
    }
    void Report(benchmark::State& state)
    {
      const auto median = [&state](std::vector<double>& ms, const char* name) {
        if (ms.empty())
          return;
        std::sort(ms.begin(), ms.end());
        state.counters[name] = ms[ms.size() / 2];
      };
      median(m_Hit, "median_hit_ms");
      median(m_Filter, "median_filter_ms");
      median(m_Lists, "median_lists_ms");
      if (!m_Steps.empty())
      {
        std::sort(m_Steps.begin(), m_Steps.end());
        state.counters["p90_step_ms"] = m_Steps[m_Steps.size() * 9 / 10];
      }
      if (m_Alternates)
      {
        UseThreads(AllThreads);
        median(m_Threads[0], "median_all_cores_ms");
        median(m_Threads[1], "median_one_thread_ms");
        median(m_ModeHit[0], "median_all_cores_hit_ms");
        median(m_ModeHit[1], "median_one_thread_hit_ms");
        median(m_ModeFilter[0], "median_all_cores_filter_ms");
        median(m_ModeFilter[1], "median_one_thread_filter_ms");
        // Per group, the mean step of all cores over that of one thread: the places' own costs
        // cancel out.
        std::vector<double> ratios;
        for (const Group& g : m_Groups)
          if (g.steps[0] > 0 && g.steps[1] > 0)
            ratios.push_back((g.ms[0] / g.steps[0]) / (g.ms[1] / g.steps[1]));
        median(ratios, "median_pair_ratio");
      }
    }

  private:
    using Clock = std::chrono::steady_clock;
    static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    bool m_Alternates;
    std::vector<double> m_Hit, m_Filter, m_Lists, m_Steps, m_Threads[2], m_ModeHit[2], m_ModeFilter[2];
    struct Group
    {
      double ms[2] = {0, 0};
      int steps[2] = {0, 0};
    };
    std::vector<Group> m_Groups;
  };

  // Peak bytes per point of a drag or release case (bundle with 32-bit ids and colours, point
  // grid, index data): 12.2 GB measured at 5M fibers.
  constexpr double SceneBytesPerPoint = 41.0;

  double AvailableBytes()
  {
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    double kb = 0;
    while (meminfo >> key >> kb >> unit)
      if (key == "MemAvailable:")
        return kb * 1024;
    return 0;
  }

  // Skips a case whose scene would not fit the memory available now; true when skipped.
  bool SkipWithoutMemory(benchmark::State& state)
  {
    const double needed = SceneBytesPerPoint * static_cast<double>(state.range(0)) * PointsPerFiber;
    const double available = AvailableBytes();
    if (needed <= available)
      return false;
    char message[160];
    std::snprintf(message, sizeof message, "%lld fibers x %d points need about %.1f GB of memory; %.1f GB available",
                  static_cast<long long>(state.range(0)), PointsPerFiber, needed / 1e9, available / 1e9);
    state.SkipWithError(message);
    return true;
  }

  void Drag(benchmark::State& state, double size)
  {
    if (SkipWithoutMemory(state))
      return;
    SetThreads(state, 1);
    StepPhases phases(state);
    Scene scene(state.range(0), size);
    // Each step's hit test, its filtering and the mappers' lists. When alternating, four
    // neighbouring steps go all cores, one thread, one thread, all cores.
    const auto mode = [](int k) { return (k % 4 == 1 || k % 4 == 2) ? 1 : 0; };
    TimeSteps(
      state, 200, [&](int k) { phases.Before(mode(k)); },
      [&](int k) {
        scene.MoveTo(k);
        phases.Run(
          mode(k), k / 4,
          [&scene] {
            scene.filtering.UpdateResults(scene.cuboid, false);
            return true;
          },
          [&scene] { scene.Refilter(false); }, [&scene] { scene.TakeLists(); });
      });
    phases.Report(state);
    state.counters["slice_segments"] = static_cast<double>(scene.lists.SliceSegments());
    state.counters["drawn_fibers"] = static_cast<double>(scene.nodes[scene.dataset].m_MapperData->m_Parts.begin()->second.m_FiberIds.Count());
  }

  void Release(benchmark::State& state, double size)
  {
    if (SkipWithoutMemory(state))
      return;
    SetThreads(state, 1);
    StepPhases phases(state);
    Scene scene(state.range(0), size);
    // Releases at ten places spread along the path, each after a drag step to its place: the
    // exact hit test, then the filtering with the visible set and its statistics, then the
    // mappers' lists. When
    // alternating, the path is walked four times and each place is released four times a walk,
    // all cores, one thread, one thread, all cores, so that neither mode gains from the place or
    // from the order.
    constexpr int Places = 10;
    const int visits = phases.Alternates() ? 4 : 1;
    const int walks = phases.Alternates() ? 4 : 1;
    const auto mode = [](int k) { return (k % 4 == 1 || k % 4 == 2) ? 1 : 0; };
    TimeSteps(
      state, walks * Places * visits,
      [&](int k) {
        phases.Before(mode(k));
        scene.MoveTo(200 * (k / visits % Places) / Places + 100 / Places);
        if (scene.Moved(false))
          scene.TakeLists();
      },
      [&](int k) {
        phases.Run(
          mode(k), k / visits, [&scene] { return scene.filtering.UpdateResults(scene.cuboid, true); },
          [&scene] { scene.Refilter(true); }, [&scene] { scene.TakeLists(); });
      });
    phases.Report(state);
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
    std::size_t bytes = 0;
    for (auto _ : state)
    {
      const auto t0 = std::chrono::steady_clock::now();
      const FiberPointGridPointer grid = BuildFiberPointGrid(fibers);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      bytes = grid->MemoryBytes();
    }
    const double numPoints = static_cast<double>(fibers->GetNumberOfPoints());
    state.counters["s_per_10M_points"] = seconds / static_cast<double>(state.iterations()) * 1e7 / numPoints;
    state.counters["bytes_per_point"] = static_cast<double>(bytes) / numPoints;
  }

  // 200 queries of small boxes (5 mm) along the diagonal of the point grid of a tractogram, as
  // is (argument 0) or with one point at infinity (argument 1, a damaged file's): the grid is
  // sized from the finite coordinates, so the cells and the points a box examines stay the same.
  void BM_SmallBoxQueries(benchmark::State& state)
  {
    UseThreads(AllThreads); // the queries run on the caller alone
    vtkPolyData* fibers = Bundle(state.range(0))->GetFiberPolyData();
    double bounds[6];
    fibers->GetBounds(bounds);
    auto input = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(fibers->GetPoints());
    if (state.range(1) != 0)
      points->SetPoint(points->GetNumberOfPoints() / 2, std::numeric_limits<double>::infinity(), 0, 0);
    input->SetPoints(points);
    input->SetLines(fibers->GetLines());
    const FiberPointGridPointer grid = BuildFiberPointGrid(input);
    constexpr int Queries = 200;
    constexpr double Size = 5.0;
    std::size_t examined = 0, found = 0;
    for (auto _ : state)
    {
      examined = found = 0;
      for (int k = 0; k < Queries; ++k)
      {
        const double t = 0.3 + 0.4 * k / (Queries - 1.0);
        double box[6];
        for (int a = 0; a < 3; ++a)
        {
          box[2 * a] = bounds[2 * a] + t * (bounds[2 * a + 1] - bounds[2 * a]);
          box[2 * a + 1] = box[2 * a] + Size;
        }
        grid->WithCoords([&](const auto* xyz) {
          grid->ForEachCell(box, [&](std::size_t cell, const double*) {
            examined += grid->cellStart[cell + 1] - grid->cellStart[cell];
            grid->ForEachEntryOfCellInBox(xyz, cell, box, [&found](std::uint32_t, const double*) { ++found; });
          });
        });
      }
      benchmark::DoNotOptimize(found);
    }
    state.counters["points"] = static_cast<double>(input->GetNumberOfPoints());
    state.counters["cells"] = static_cast<double>(grid->NumberOfCells());
    state.counters["examined_per_query"] = static_cast<double>(examined) / Queries;
    state.counters["found_per_query"] = static_cast<double>(found) / Queries;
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
      // The list is built when a mapper asks for it.
      benchmark::DoNotOptimize(data.Indices().data());
    }
    state.counters["segments"] = static_cast<double>(data.Indices().size() / 2);
  }
  // A release's rewrite of the visible set: 174k of 1M fibers (random ids), the set before
  // sharing the given percentage of them.
  void BM_VisibleSetRewrite(benchmark::State& state)
  {
    constexpr std::size_t Universe = 1000000, Visible = 174000;
    std::mt19937 random(11);
    std::vector<long long> ids(Universe);
    for (std::size_t i = 0; i < Universe; ++i)
      ids[i] = static_cast<long long>(i);
    std::shuffle(ids.begin(), ids.end(), random);
    const std::size_t shared = Visible * static_cast<std::size_t>(state.range(0)) / 100;
    FiberIdSet sets[2] = {FiberIdSet(Universe), FiberIdSet(Universe)};
    for (std::size_t i = 0; i < Visible; ++i)
    {
      sets[0].Insert(ids[i]);
      sets[1].Insert(ids[i < shared ? i : i + Visible]);
    }
    QSet<long long> visible;
    int k = 0;
    for (auto _ : state)
      sets[k++ % 2].ToQSet(visible);
    state.counters["visible"] = static_cast<double>(visible.size());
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

// Arguments: fiber count, threads of the work team (0: all cores; -1: steps alternate
// between all cores and one thread).
#define FIBER_COUNTS                                                                                                   \
  ->Args({100000, 0})->Args({100000, 1})->Args({1000000, 0})->Args({1000000, 1})->Args({1000000, -1})->Args({5000000, 0})
BENCHMARK(BM_DragCuboid10mm) FIBER_COUNTS->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragCuboid40mm) FIBER_COUNTS->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseCuboid10mm) FIBER_COUNTS->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseCuboid40mm) FIBER_COUNTS->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeBuild)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
// Arguments: fiber count (34k fibers: 2M points), one point at infinity (1) or none (0).
BENCHMARK(BM_SmallBoxQueries)->Args({34000, 0})->Args({34000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinAlgebra)->Args({500000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibleSetRewrite)->Arg(0)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexListRebuild)->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiberBundleFromData)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
