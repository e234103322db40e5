#pragma once
// Instruction sets that lane code is compiled for, and the one chosen at run time.

// Functions defined between AXONEL_LANE_TARGET_BEGIN(set) and AXONEL_LANE_TARGET_END are compiled
// for the given instruction set (AXONEL_AVX2_TARGET, AXONEL_AVX512_TARGET).
#define AXONEL_AVX2_TARGET "avx2"
#define AXONEL_AVX512_TARGET "avx512f,avx512dq,avx512bw,avx512vl"
#define AXONEL_LANE_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define AXONEL_LANE_TARGET_BEGIN(set)                                                                                  \
  AXONEL_LANE_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define AXONEL_LANE_TARGET_END AXONEL_LANE_PRAGMA(clang attribute pop)
#else
#define AXONEL_LANE_TARGET_BEGIN(set) AXONEL_LANE_PRAGMA(GCC push_options) AXONEL_LANE_PRAGMA(GCC target(set))
#define AXONEL_LANE_TARGET_END AXONEL_LANE_PRAGMA(GCC pop_options)
#endif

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
