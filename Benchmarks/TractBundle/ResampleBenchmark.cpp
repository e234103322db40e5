// The lane kernel of linear resampling per instruction set, on one thread, into reused lane
// buffers: CPU time per output point without the copy into place, the colours or fresh memory.

#include "SyntheticTractogram.h"

#include <LinearResampling.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
  void BM_ResampleLinearLanes(benchmark::State& state)
  {
    using namespace Orvek::Fiber;
    const auto isa = static_cast<LaneIsa>(state.range(1));
    const bool measure = state.range(2) != 0;
    if (!LaneIsaSupported(isa))
    {
      state.SkipWithError("instruction set not supported");
      return;
    }
    const vtkIdType numFibers = state.range(0);
    auto pd = SyntheticTractogram::Make(numFibers);
    const FiberLines lines(pd);
    const PointCoords points(pd->GetPoints());
    const double millimetres = static_cast<double>(state.range(3)) / 8.0;
    const ResampleDistance distance(millimetres);
    constexpr vtkIdType Chunk = 256;
    // Each chunk's fibers walk into places sized from their lengths, reused from chunk to chunk.
    std::vector<float> fiberLengths(static_cast<size_t>(numFibers));
    ComputeLengths(lines, points, fiberLengths.data());
    const vtkIdType chunks = (numFibers + Chunk - 1) / Chunk;
    std::vector<std::uint64_t> places(static_cast<size_t>(chunks * (Chunk + 1)));
    std::uint64_t largest = 0;
    for (vtkIdType c = 0; c < chunks; ++c)
    {
      std::uint64_t* chunk = places.data() + c * (Chunk + 1);
      chunk[0] = 0;
      for (vtkIdType i = c * Chunk; i < std::min(numFibers, (c + 1) * Chunk); ++i)
      {
        chunk[i - c * Chunk + 1] = chunk[i - c * Chunk] + 3 * (static_cast<std::uint64_t>(fiberLengths[static_cast<size_t>(i)] / millimetres) + 4);
        largest = std::max(largest, chunk[i - c * Chunk + 1]);
      }
    }
    std::vector<IdValue> counts(static_cast<size_t>(numFibers) + 1);
    std::vector<float> lengths(static_cast<size_t>(numFibers));
    std::vector<float> staged(static_cast<size_t>(largest));
    ResampleStaging staging;
    double outputPoints = 0;
    for (auto _ : state)
    {
      WithTypedFibers(lines, points, [&](const auto* o, const auto* conn, const auto* coords) {
        for (vtkIdType s = 0; s < numFibers; s += Chunk)
        {
          ResampleTarget target{staged.data(), places.data() + (s / Chunk) * (Chunk + 1), s, counts.data() + s,
                                lengths.data() + s, {}, {}, 0, 0, measure};
          target.ResetMeasures();
          ResampleLinearFibers(isa, o, conn, coords, points.Count(), distance, s, std::min(numFibers, s + Chunk),
                               staging, target);
        }
      });
      outputPoints = 0;
      for (vtkIdType i = 0; i < numFibers; ++i)
        outputPoints += static_cast<double>(counts[static_cast<size_t>(i) + 1]);
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations() * outputPoints));
    state.counters["ns_per_point"] =
      benchmark::Counter(outputPoints * static_cast<double>(state.iterations()) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
} // namespace

// Second argument: 0 SSE2, 1 AVX2, 2 AVX-512; third: 1 the lanes measure lengths and bounds (the
// bundle's resampling), 0 they do not (streamed batches); fourth: the point distance in eighths of
// a millimetre (1 mm, and the tenth of a 1.25 mm voxel that density maps use).
BENCHMARK(BM_ResampleLinearLanes)->ArgsProduct({{2000, 100000}, {0, 1, 2}, {1, 0}, {8, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
