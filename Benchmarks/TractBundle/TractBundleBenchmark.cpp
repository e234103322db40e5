// Reading, writing, resampling, colouring and statistics of large tractograms.
// Files go to $AXONEL_BENCH_DIR (default: the system temporary folder).

#include "ProcessMemory.h"
#include "SyntheticTractogram.h"

#include <FiberIndexKernels.h>
#include <FiberKernels.h>
#include <FiberMapperSupport.h>
#include <HugePages.h>
#include <MRtrixTck.h>
#include <OrvekWorkTeam.h>
#include <TrackVisFiberReader.h>
#include <mitkFilteredFiberBundle.h>

#include <mitkLog.h>

#include <benchmark/benchmark.h>

#include <vtkFloatArray.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
  std::string Dir()
  {
    const char* env = std::getenv("AXONEL_BENCH_DIR");
    const auto dir = std::filesystem::path(env ? env : std::filesystem::temp_directory_path().string()) / "axonel-tractbundle-bench";
    std::filesystem::create_directories(dir);
    return dir.string();
  }

  mitk::FilteredFiberBundle::Pointer Bundle(long long fibers)
  {
    return mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(fibers));
  }

  // Written once per size and format by our own writers.
  std::string File(long long fibers, const std::string& extension)
  {
    const std::string path = Dir() + "/synthetic_" + std::to_string(fibers) + "." + extension;
    if (!std::filesystem::exists(path))
    {
      SyntheticTractogram::PublishReferenceAnatomy();
      auto bundle = Bundle(fibers);
      if (extension == "tck")
        WriteTck(path, bundle->GetFiberPolyData());
      else
      {
        TrackVisFiberReader writer;
        if (!writer.Create(path, bundle) || !writer.WriteHdr() || writer.Append(bundle) != 0)
          std::abort();
      }
    }
    return path;
  }

  using ProcessMemory::ReadKiB;
  using ProcessMemory::ResetPeak;

  double ArrayMiB(mitk::FiberBundle* b)
  {
    auto pd = b->GetFiberPolyData();
    double bytes = pd->GetPoints()->GetData()->GetActualMemorySize() * 1024.0;
    bytes += pd->GetLines()->GetActualMemorySize() * 1024.0;
    if (b->GetFiberColors())
      bytes += b->GetFiberColors()->GetActualMemorySize() * 1024.0;
    bytes += 4.0 * b->GetNumFibers();
    return bytes / (1 << 20);
  }

  // Processor time of the whole process so far (all threads), in seconds.
  double ProcessSeconds()
  {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }

  // Runs of the work team alone (limit 0) or with all its helpers.
  void UseTeam(bool team) { Orvek::Fiber::WorkTeam::Instance().SetHelperLimit(team ? ~0u : 0u); }

  // The median of the ratios of neighbouring team and one-thread times (the k-th of each list).
  double MedianPairRatio(const std::vector<double>& team, const std::vector<double>& alone)
  {
    std::vector<double> ratios;
    for (std::size_t k = 0; k < team.size() && k < alone.size(); ++k)
      ratios.push_back(team[k] / alone[k]);
    if (ratios.empty())
      return 0;
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
  }

  // Median of a list of times in seconds, in milliseconds.
  double MedianMs(std::vector<double>& seconds)
  {
    if (seconds.empty())
      return 0;
    std::sort(seconds.begin(), seconds.end());
    return 1000 * seconds[seconds.size() / 2];
  }

  // Peak memory of one read beyond what the process held before it, against the bundle's arrays,
  // and the processor time of the whole process per read. With a second argument of -1 reads
  // after the first alternate between the work team and one thread, so that both see the same
  // load; their medians and the median ratio of neighbouring reads are reported apart. The first read meets memory
  // the process never touched, which costs more than the read itself in a virtual machine: it
  // runs with all threads and is reported apart.
  template <typename ReadFunction>
  void ReadBenchmark(benchmark::State& state, const std::string& path, ReadFunction read)
  {
    SyntheticTractogram::PublishReferenceAnatomy();
    mitk::SetConsoleLogEnabled(false);
    const bool alternate = state.range(1) < 0;
    const int threads = static_cast<int>(Orvek::Fiber::WorkTeam::Instance().Slots());
    double peakMiB = 0, arraysMiB = 0, firstSeconds = 0;
    std::vector<double> seconds, cpu, mode[2], modeCpu[2];
    int index = 0;
    for (auto _ : state)
    {
      state.PauseTiming();
      const long before = ReadKiB("VmRSS:");
      ResetPeak();
      const int single = alternate && !seconds.empty() ? index++ % 2 : 0;
      UseTeam(!single);
      state.ResumeTiming();
      const double cpuStart = ProcessSeconds();
      const auto start = std::chrono::steady_clock::now();
      auto bundle = mitk::FilteredFiberBundle::New();
      const long long points = read(path, bundle);
      benchmark::DoNotOptimize(points);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double c = ProcessSeconds() - cpuStart;
      if (seconds.empty())
        firstSeconds = s;
      else
      {
        mode[single].push_back(s);
        modeCpu[single].push_back(c);
      }
      seconds.push_back(s);
      cpu.push_back(c);
      state.PauseTiming();
      if (points <= 0 || bundle->GetNumFibers() != static_cast<unsigned>(state.range(0)))
        state.SkipWithError("read failed");
      peakMiB = (ReadKiB("VmHWM:") - before) / 1024.0;
      arraysMiB = ArrayMiB(bundle);
      bundle = nullptr;
      state.ResumeTiming();
    }
    UseTeam(true);
    state.counters["median_ms"] = MedianMs(seconds);
    state.counters["cpu_ms"] = MedianMs(cpu);
    state.counters["first_read_ms"] = 1000 * firstSeconds;
    if (alternate)
    {
      state.counters["median_pair_ratio"] = MedianPairRatio(mode[0], mode[1]);
      state.counters["median_team_ms"] = MedianMs(mode[0]);
      state.counters["median_one_thread_ms"] = MedianMs(mode[1]);
      state.counters["cpu_team_ms"] = MedianMs(modeCpu[0]);
      state.counters["cpu_one_thread_ms"] = MedianMs(modeCpu[1]);
    }
    state.counters["threads"] = threads;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["arrays_MiB"] = arraysMiB;
    state.counters["peak_ratio"] = arraysMiB > 0 ? peakMiB / arraysMiB : 0;
    state.counters["file_MiB"] = std::filesystem::file_size(path) / double(1 << 20);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  void BM_ReadTrackVis(benchmark::State& state)
  {
    ReadBenchmark(state, File(state.range(0), "trk"), [](const std::string& path, mitk::FilteredFiberBundle* b) {
      TrackVisFiberReader reader;
      reader.Open(path);
      return static_cast<long long>(reader.Read(b));
    });
  }

  void BM_ReadMRtrix(benchmark::State& state)
  {
    ReadBenchmark(state, File(state.range(0), "tck"), [](const std::string& path, mitk::FilteredFiberBundle* b) {
      return static_cast<long long>(ReadTck(path, b));
    });
  }

  // One bundle per size, shared by the benchmarks that only read it.
  mitk::FilteredFiberBundle::Pointer Shared(long long fibers)
  {
    static std::map<long long, mitk::FilteredFiberBundle::Pointer> bundles;
    auto& b = bundles[fibers];
    if (b.IsNull())
      b = Bundle(fibers);
    return b;
  }

  void BM_WriteTrackVis(benchmark::State& state)
  {
    SyntheticTractogram::PublishReferenceAnatomy();
    mitk::SetConsoleLogEnabled(false);
    auto bundle = Shared(state.range(0));
    const std::string path = Dir() + "/written.trk";
    for (auto _ : state)
    {
      TrackVisFiberReader writer;
      if (!writer.Create(path, bundle) || !writer.WriteHdr() || writer.Append(bundle) != 0)
        state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  void BM_WriteMRtrix(benchmark::State& state)
  {
    auto bundle = Shared(state.range(0));
    const std::string path = Dir() + "/written.tck";
    for (auto _ : state)
      if (!WriteTck(path, bundle->GetFiberPolyData()))
        state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  // Operations that change the bundle run on a fresh copy each time (copying is not timed).
  template <typename Operation>
  void OnCopy(benchmark::State& state, Operation operation)
  {
    mitk::SetConsoleLogEnabled(false);
    auto source = Shared(state.range(0));
    for (auto _ : state)
    {
      state.PauseTiming();
      auto pd = vtkSmartPointer<vtkPolyData>::New();
      pd->DeepCopy(source->GetFiberPolyData());
      auto bundle = mitk::FilteredFiberBundle::New(pd);
      state.ResumeTiming();
      operation(bundle.GetPointer());
      state.PauseTiming();
      bundle = nullptr;
      state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  // The process's user and system seconds and page faults of the measured operations, reported
  // per iteration (system time is mostly the clearing of fresh pages).
  struct ProcessUsage
  {
    double user = 0, system = 0, faults = 0;

    template <typename Operation>
    void Measure(Operation&& operation)
    {
      rusage before, after;
      getrusage(RUSAGE_SELF, &before);
      operation();
      getrusage(RUSAGE_SELF, &after);
      auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
      user += seconds(after.ru_utime) - seconds(before.ru_utime);
      system += seconds(after.ru_stime) - seconds(before.ru_stime);
      faults += static_cast<double>(after.ru_minflt - before.ru_minflt);
    }

    void Report(benchmark::State& state) const
    {
      const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
      state.counters["user_s"] = user / n;
      state.counters["system_s"] = system / n;
      state.counters["faults"] = faults / n;
    }
  };

  // Threads of the linear resampling: the work team's, 3 when below 4, less 2.
  unsigned int ResampleThreads()
  {
    const unsigned int team = Orvek::Fiber::WorkTeam::Instance().ActiveHelpers() + 1;
    return std::max(team, 3u) - 2;
  }

  // Milliseconds that the first touch of fresh memory of that many bytes takes (huge pages asked
  // for, as the resampling's output), in pieces of 4 MiB on that many threads of the work team:
  // the floor of an operation that writes as much new memory.
  double FirstTouchMs(size_t bytes, unsigned int threads)
  {
    constexpr size_t Piece = size_t(1) << 22;
    auto* data = static_cast<unsigned char*>(std::malloc(bytes));
    const auto start = std::chrono::steady_clock::now();
    Orvek::Fiber::AdviseHugePages(data, bytes);
    Orvek::Fiber::WorkTeam::Instance().Run((bytes + Piece - 1) / Piece, [&](std::size_t k, unsigned int) {
      const size_t begin = k * Piece;
      std::memset(data + begin, 1, std::min(Piece, bytes - begin));
    }, threads);
    benchmark::DoNotOptimize(data);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::free(data);
    return ms;
  }

  // Bytes of a bundle's output arrays: float points, 32-bit ids and colours per point.
  size_t OutputBytes(mitk::FilteredFiberBundle* b)
  {
    return static_cast<size_t>(b->GetFiberPolyData()->GetNumberOfPoints()) * (12 + 4 + 4);
  }

  // Linear resampling at 1 mm, and beside each one the first touch of as much fresh memory as its
  // output by as many threads: the floor. Reports both medians and their ratio.
  void BM_ResampleLinear(benchmark::State& state)
  {
    ProcessUsage usage;
    std::vector<double> ms, floorMs;
    OnCopy(state, [&](mitk::FilteredFiberBundle* b) {
      const auto start = std::chrono::steady_clock::now();
      usage.Measure([b] { b->ResampleLinear(1.0); });
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      state.PauseTiming();
      floorMs.push_back(FirstTouchMs(OutputBytes(b), ResampleThreads()));
      state.ResumeTiming();
    });
    usage.Report(state);
    std::sort(ms.begin(), ms.end());
    std::sort(floorMs.begin(), floorMs.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["floor_ms"] = floorMs[floorMs.size() / 2];
    state.counters["ratio_to_floor"] = ms[ms.size() / 2] / floorMs[floorMs.size() / 2];
    state.counters["threads"] = ResampleThreads();
  }
  // An operation with the work team (even iterations) and one thread (odd ones) in turn in
  // one process, so that both meet the same load; the median of each and of the ratios of
  // neighbouring runs are reported.
  template <typename Operation>
  void TeamAndOne(benchmark::State& state, Operation operation)
  {
    std::vector<double> ms[2];
    int step = 0;
    OnCopy(state, [&](mitk::FilteredFiberBundle* b) {
      UseTeam(step % 2 == 0);
      const auto start = std::chrono::steady_clock::now();
      operation(b);
      ms[step % 2].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      ++step;
    });
    UseTeam(true);
    state.counters["median_pair_ratio"] = MedianPairRatio(ms[0], ms[1]);
    const char* names[2] = {"median_team_ms", "median_one_thread_ms"};
    for (int k = 0; k < 2; ++k)
      if (!ms[k].empty())
      {
        std::sort(ms[k].begin(), ms[k].end());
        state.counters[names[k]] = ms[k][ms[k].size() / 2];
      }
  }
  // Linear resampling at 1 mm, team and one thread in turn.
  void BM_ResampleLinearTeamAndOne(benchmark::State& state)
  {
    TeamAndOne(state, [](mitk::FilteredFiberBundle* b) { b->ResampleLinear(1.0); });
  }
  void BM_ResampleSpline(benchmark::State& state)
  {
    OnCopy(state, [](mitk::FilteredFiberBundle* b) { b->ResampleSpline(1.0f); });
  }
  // Spline resampling at 1 mm, team and one thread in turn.
  void BM_ResampleSplineTeamAndOne(benchmark::State& state)
  {
    TeamAndOne(state, [](mitk::FilteredFiberBundle* b) { b->ResampleSpline(1.0f); });
  }
  void BM_ColorOrientation(benchmark::State& state)
  {
    auto b = Shared(state.range(0));
    for (auto _ : state)
      b->ColorFibersByOrientation();
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  void BM_ColorCurvature(benchmark::State& state)
  {
    mitk::SetConsoleLogEnabled(false);
    auto b = Shared(state.range(0));
    ProcessUsage usage;
    for (auto _ : state)
      usage.Measure([&b] { b->ColorFibersByCurvature(true); });
    usage.Report(state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  void BM_ColorEndPoints(benchmark::State& state)
  {
    auto b = Shared(state.range(0));
    for (auto _ : state)
      b->ColorCodingByEndPoints();
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  void BM_ColorLength(benchmark::State& state)
  {
    auto b = Shared(state.range(0));
    for (auto _ : state)
      b->ColorFibersByLength(false, true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  void BM_ColorByArray(benchmark::State& state)
  {
    auto b = Shared(state.range(0));
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    for (long long i = 0; i < state.range(0); ++i)
      values->InsertNextValue(static_cast<float>(i % 977));
    for (auto _ : state)
      b->ColorFibersByArray(values);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  void BM_ColorUniform(benchmark::State& state)
  {
    auto b = Shared(state.range(0));
    for (auto _ : state)
      b->SetFiberColors(10, 200, 30, 255);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  void BM_Statistics(benchmark::State& state)
  {
    auto b = Shared(state.range(0));
    for (auto _ : state)
      b->UpdateFiberGeometry();
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  // The statistics of n lengths between 10 and 200 mm in random order (sorted in place, so each
  // iteration starts from a fresh copy).
  void BM_LengthStatistics(benchmark::State& state)
  {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> length(10.0f, 200.0f);
    std::vector<float> input(static_cast<std::size_t>(state.range(0)));
    for (float& l : input)
      l = length(random);
    std::vector<float> lengths;
    std::vector<std::uint32_t> scratch;
    for (auto _ : state)
    {
      lengths = input;
      benchmark::DoNotOptimize(Orvek::Fiber::ComputeLengthStatistics(lengths, scratch));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  void BM_StatisticsVisible(benchmark::State& state)
  {
    auto b = Shared(state.range(0));
    b->m_VisibleFibers.clear();
    for (long long i = 0; i < state.range(0); i += 2)
      b->m_VisibleFibers.insert(i);
    for (auto _ : state)
      b->CalculateStatsUsingVisibility();
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  // A slice view's cut of the whole visible-segment list to the slab of half-width 1 mm around
  // the axial plane through the bundle's centre; the second argument is the thread count.
  void BM_SegmentsInSlab(benchmark::State& state)
  {
    auto b = Shared(state.range(0));
    vtkPolyData* pd = b->GetFiberPolyData();
    std::vector<std::uint64_t> all((pd->GetNumberOfCells() + 63) / 64, ~std::uint64_t(0));
    Orvek::Fiber::SegmentIndexList segments, kept;
    Orvek::Fiber::AppendSegmentIndices(pd, all.data(), all.size(), segments);
    double bounds[6];
    pd->GetBounds(bounds);
    const float plane[4] = {0, 0, 1, static_cast<float>((bounds[4] + bounds[5]) / 2)};
    Orvek::Fiber::WorkTeam::Instance().SetHelperLimit(static_cast<unsigned int>(state.range(1) - 1));
    for (auto _ : state)
      Orvek::Fiber::SegmentsInSlab(*pd->GetPoints(), segments, plane, 1.0f, kept);
    UseTeam(true);
    state.counters["kept_share"] = static_cast<double>(kept.size()) / static_cast<double>(segments.size());
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(segments.size() / 2));
  }
} // namespace

// Quick runs use 100,000 streamlines (--benchmark_filter=/100000); the targets are set for 1,000,000.
#define SIZES Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
// Reads: fiber count, then 0 (OpenMP's thread count) or -1 (reads alternate with one thread).
#define READS Args({100000, 0})->Args({1000000, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)
#define ALTERNATING_READS Args({1000000, -1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(11)
BENCHMARK(BM_ReadTrackVis)->READS;
BENCHMARK(BM_ReadTrackVis)->ALTERNATING_READS;
BENCHMARK(BM_ReadMRtrix)->READS;
BENCHMARK(BM_ReadMRtrix)->ALTERNATING_READS;
BENCHMARK(BM_WriteTrackVis)->SIZES->Iterations(2);
BENCHMARK(BM_WriteMRtrix)->SIZES->Iterations(2);
BENCHMARK(BM_ResampleLinear)->SIZES->Iterations(5);
BENCHMARK(BM_ResampleLinearTeamAndOne)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ResampleSpline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ResampleSplineTeamAndOne)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ColorOrientation)->SIZES;
BENCHMARK(BM_ColorCurvature)->SIZES->Iterations(2);
BENCHMARK(BM_ColorEndPoints)->SIZES;
BENCHMARK(BM_ColorLength)->SIZES;
BENCHMARK(BM_ColorByArray)->SIZES;
BENCHMARK(BM_ColorUniform)->SIZES;
BENCHMARK(BM_Statistics)->SIZES;
BENCHMARK(BM_StatisticsVisible)->SIZES;
BENCHMARK(BM_LengthStatistics)->Arg(174000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentsInSlab)
  ->Args({1000000, 1})
  ->Args({1000000, 2})
  ->Args({1000000, 6})
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

BENCHMARK_MAIN();
