// GCC 12 takes the undefined pass-through operand of AVX-512 intrinsics for an uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "OrientationColors.h"

#include <cstdint>
#include <cstring>

#include <immintrin.h>

// The lane code (OrientationColorLanes.inl) is compiled for SSE2 (any x86-64), AVX2 and AVX-512
// and chosen at run time; every width does the same IEEE operations per point.

namespace Orvek::Fiber
{
  namespace
  {
    namespace Sse2
    {
      constexpr int W = 2;
      using D = double __attribute__((vector_size(8 * W)));
      using Q = std::int64_t __attribute__((vector_size(8 * W)));
      using M = std::int32_t __attribute__((vector_size(4 * W)));
      using U = std::uint32_t __attribute__((vector_size(4 * W)));

      inline D Sqrt(D v) { return _mm_sqrt_pd(v); }
#include "OrientationColorLanes.inl"
    } // namespace Sse2

    AXONEL_LANE_TARGET_BEGIN(AXONEL_AVX2_TARGET)
    namespace Avx2
    {
      constexpr int W = 4;
      using D = double __attribute__((vector_size(8 * W)));
      using Q = std::int64_t __attribute__((vector_size(8 * W)));
      using M = std::int32_t __attribute__((vector_size(4 * W)));
      using U = std::uint32_t __attribute__((vector_size(4 * W)));

      inline D Sqrt(D v) { return _mm256_sqrt_pd(v); }
#include "OrientationColorLanes.inl"
    } // namespace Avx2
    AXONEL_LANE_TARGET_END

    AXONEL_LANE_TARGET_BEGIN(AXONEL_AVX512_TARGET)
    namespace Avx512
    {
      constexpr int W = 8;
      using D = double __attribute__((vector_size(8 * W)));
      using Q = std::int64_t __attribute__((vector_size(8 * W)));
      using M = std::int32_t __attribute__((vector_size(4 * W)));
      using U = std::uint32_t __attribute__((vector_size(4 * W)));

      inline D Sqrt(D v) { return _mm512_sqrt_pd(v); }
#include "OrientationColorLanes.inl"
    } // namespace Avx512
    AXONEL_LANE_TARGET_END
  } // namespace

  void OrientationColorsOfDirections(LaneIsa isa, const double* dx, const double* dy, const double* dz, vtkIdType n,
                                     unsigned char* rgba)
  {
    switch (LaneIsaSupported(isa) ? isa : LaneIsa::Sse2)
    {
      case LaneIsa::Avx512:
        return Avx512::Colors(dx, dy, dz, n, rgba);
      case LaneIsa::Avx2:
        return Avx2::Colors(dx, dy, dz, n, rgba);
      default:
        return Sse2::Colors(dx, dy, dz, n, rgba);
    }
  }
} // namespace Orvek::Fiber
