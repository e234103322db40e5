/*
 * Reports whether this processor runs each lane instruction set, probed once per process, and
 * picks the widest it runs.
 */
#include "LaneIsa.h"

namespace Orvek::Fiber
{
  bool LaneIsaSupported(LaneIsa isa)
  {
    // Asked once: lane code asks per fiber.
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    // AVX-512 counts only when F, DQ, BW and VL are all present, the sets AXONEL_AVX512_TARGET
    // compiles for.
    static const bool avx512 = (__builtin_cpu_init(),
                                __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                  __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"));
    switch (isa)
    {
      case LaneIsa::Sse2:
        return true;
      case LaneIsa::Avx2:
        return avx2;
      case LaneIsa::Avx512:
        return avx512;
    }
    // Reached only for a value outside the three enumerators.
    return false;
  }

  LaneIsa BestLaneIsa()
  {
    // Widest first; Sse2 is the fallback, being always supported.
    static const LaneIsa best = LaneIsaSupported(LaneIsa::Avx512) ? LaneIsa::Avx512
                                : LaneIsaSupported(LaneIsa::Avx2) ? LaneIsa::Avx2
                                                                  : LaneIsa::Sse2;
    return best;
  }
} // namespace Orvek::Fiber
