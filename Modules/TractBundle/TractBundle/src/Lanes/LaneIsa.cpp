#include "LaneIsa.h"

namespace Orvek::Fiber
{
  bool LaneIsaSupported(LaneIsa isa)
  {
    __builtin_cpu_init();
    switch (isa)
    {
      case LaneIsa::Sse2:
        return true;
      case LaneIsa::Avx2:
        return __builtin_cpu_supports("avx2");
      case LaneIsa::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    }
    return false;
  }

  LaneIsa BestLaneIsa()
  {
    static const LaneIsa best = LaneIsaSupported(LaneIsa::Avx512) ? LaneIsa::Avx512
                                : LaneIsaSupported(LaneIsa::Avx2) ? LaneIsa::Avx2
                                                                  : LaneIsa::Sse2;
    return best;
  }
} // namespace Orvek::Fiber
