// The lane kernel of linear resampling per instruction set, on one thread, into reused lane
// buffers: CPU time per output point without the copy into place, the colours or fresh memory.

#include "SyntheticTractogram.h"

#include <LinearResampling.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
  void BM_ResampleLinearLanes(benchmark::State& state)
  {
    using namespace Orvek::Fiber;
    const auto isa = static_cast<LaneIsa>(state.range(1));
    if (!LaneIsaSupported(isa))
    {
      state.SkipWithError("instruction set not supported");
      return;
    }
    const vtkIdType numFibers = state.range(0);
    auto pd = SyntheticTractogram::Make(numFibers);
    const FiberLines lines(pd);
    const PointCoords points(pd->GetPoints());
    const ResampleDistance distance(1.0);
    constexpr vtkIdType Chunk = 256;
    std::vector<IdValue> offsets(static_cast<size_t>(numFibers) + 1);
    std::vector<float> lengths(static_cast<size_t>(numFibers));
    std::vector<ResampleSlot> slots(static_cast<size_t>(numFibers));
    RawBuffer<float> lanes[MaxResampleLanes];
    double outputPoints = 0;
    for (auto _ : state)
    {
      ResampleMeasures m{offsets.data(), lengths.data(), slots.data(), 0, {}, {}};
      for (int c = 0; c < 3; ++c)
      {
        m.lo[c] = std::numeric_limits<float>::max();
        m.hi[c] = -std::numeric_limits<float>::max();
      }
      WithTypedFibers(lines, points, [&](const auto* o, const auto* conn, const auto* coords) {
        for (vtkIdType s = 0; s < numFibers; s += Chunk)
        {
          AppendPoints sinks[MaxResampleLanes] = {AppendPoints(lanes[0]), AppendPoints(lanes[1]),
                                                  AppendPoints(lanes[2]), AppendPoints(lanes[3]),
                                                  AppendPoints(lanes[4]), AppendPoints(lanes[5]),
                                                  AppendPoints(lanes[6]), AppendPoints(lanes[7])};
          ResampleLinearFibers(isa, o, conn, coords, points.Count(), distance, s, std::min(numFibers, s + Chunk),
                               sinks, 0, m);
          for (RawBuffer<float>& lane : lanes)
            lane.Resize(0);
        }
      });
      outputPoints = 0;
      for (vtkIdType i = 0; i < numFibers; ++i)
        outputPoints += static_cast<double>(offsets[static_cast<size_t>(i) + 1]);
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations() * outputPoints));
    state.counters["ns_per_point"] =
      benchmark::Counter(outputPoints * static_cast<double>(state.iterations()) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
} // namespace

// Second argument: 0 SSE2, 1 AVX2, 2 AVX-512.
BENCHMARK(BM_ResampleLinearLanes)->ArgsProduct({{2000, 100000}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
