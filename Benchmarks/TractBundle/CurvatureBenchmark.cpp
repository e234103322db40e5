// The curvature values of a large tractogram per instruction set, and the whole colouring.
// Threads are the work team's; the alternating case compares them with one thread.

#include "SyntheticTractogram.h"

#include <FiberCurvature.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLog.h>

#include <benchmark/benchmark.h>

#include <OrvekWorkTeam.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
  vtkPolyData* Fibers(long long count)
  {
    static long long made = -1;
    static vtkSmartPointer<vtkPolyData> fibers;
    if (made != count)
    {
      fibers = SyntheticTractogram::Make(count);
      made = count;
    }
    return fibers;
  }

  // Values only, into a buffer touched before timing.
  void BM_CurvatureValues(benchmark::State& state)
  {
    const auto isa = static_cast<Orvek::Fiber::LaneIsa>(state.range(1));
    if (!Orvek::Fiber::LaneIsaSupported(isa))
    {
      state.SkipWithError("instruction set not supported");
      return;
    }
    vtkPolyData* pd = Fibers(state.range(0));
    const Orvek::Fiber::FiberLines lines(pd);
    const Orvek::Fiber::PointCoords points(pd->GetPoints());
    std::vector<double> values(static_cast<size_t>(lines.NumberOfIds()), 0.0);
    for (auto _ : state)
      benchmark::DoNotOptimize(Orvek::Fiber::CurvatureValues(lines, points, values.data(), isa));
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  // The whole colouring, normalised, on a bundle that already holds colours.
  void BM_ColorCurvatureWhole(benchmark::State& state)
  {
    mitk::SetConsoleLogEnabled(false);
    auto bundle = mitk::FilteredFiberBundle::New(Fibers(state.range(0)));
    for (auto _ : state)
      bundle->ColorFibersByCurvature(state.range(1) != 0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  // Runs color(bundle) per iteration, alternating between the work team and one thread in the
  // same process, so that both see the same load; reports the median of each.
  template <typename Color>
  void Alternate(benchmark::State& state, Color&& color)
  {
    mitk::SetConsoleLogEnabled(false);
    auto bundle = mitk::FilteredFiberBundle::New(Fibers(state.range(0)));
    const int threads = static_cast<int>(Orvek::Fiber::WorkTeam::Instance().Slots());
    std::vector<double> seconds[2];
    int iteration = 0;
    for (auto _ : state)
    {
      const int alone = iteration++ % 2;
      Orvek::Fiber::WorkTeam::Instance().SetHelperLimit(alone ? 0 : ~0u);
      const auto start = std::chrono::steady_clock::now();
      color(bundle);
      seconds[alone].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    Orvek::Fiber::WorkTeam::Instance().SetHelperLimit(~0u);
    const auto median = [&state](std::vector<double>& s, const char* name) {
      if (s.empty())
        return;
      std::sort(s.begin(), s.end());
      state.counters[name] = s[s.size() / 2];
    };
    // Each team colouring over the one-thread colouring after it.
    std::vector<double> ratios;
    for (std::size_t k = 0; k < seconds[0].size() && k < seconds[1].size(); ++k)
      ratios.push_back(seconds[0][k] / seconds[1][k]);
    median(ratios, "median_pair_ratio");
    median(seconds[0], "threads_median_s");
    median(seconds[1], "one_thread_median_s");
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  void BM_ColorCurvatureAlternating(benchmark::State& state)
  {
    Alternate(state, [](mitk::FilteredFiberBundle* b) { b->ColorFibersByCurvature(true); });
  }

  void BM_ColorOrientationAlternating(benchmark::State& state)
  {
    Alternate(state, [](mitk::FilteredFiberBundle* b) { b->ColorFibersByOrientation(); });
  }
} // namespace

// Second argument: 0 SSE2, 1 AVX2, 2 AVX-512.
BENCHMARK(BM_CurvatureValues)
  ->ArgsProduct({{100000, 1000000}, {0, 1, 2}})
  ->Iterations(3)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
// Second argument: normalise.
BENCHMARK(BM_ColorCurvatureWhole)
  ->ArgsProduct({{100000, 1000000}, {1, 0}})
  ->Iterations(3)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
// Odd iterations on one thread; the mean time is of both kinds.
BENCHMARK(BM_ColorCurvatureAlternating)->Arg(100000)->Arg(1000000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorOrientationAlternating)->Arg(1000000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
