#pragma once
// Instruction sets that lane code is compiled for, and the one chosen at run time.

namespace Orvek::Fiber
{
  // Lane code gives the same bits with every one of them (IEEE operations, no contraction).
  enum class LaneIsa
  {
    Sse2,
    Avx2,
    Avx512
  };
  bool LaneIsaSupported(LaneIsa isa);
  // The widest one this processor runs (chosen once).
  LaneIsa BestLaneIsa();
} // namespace Orvek::Fiber
