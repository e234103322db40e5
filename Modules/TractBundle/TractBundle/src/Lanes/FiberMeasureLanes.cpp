// GCC 12 takes the undefined pass-through operand of AVX-512 intrinsics for an uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "FiberMeasureLanes.h"

#include "FiberKernels.h"
#include "OrientationColors.h"

#include <cstdint>
#include <cstring>

#include <immintrin.h>

// The lane code of the orientation colours (OrientationColorLanes.inl) and of the fiber measures
// that colour as they go (MeasureLanes.inl) is compiled for SSE2 (any x86-64), AVX2 and AVX-512 and
// chosen at run time; every width gives the same bits.

namespace Orvek::Fiber
{
  namespace
  {
    // Where MeasureFibers keeps what it makes of fibers of at most n points (in doubles): the
    // staging of one fiber (x, y and z, each with a point before and after the fiber and a vector
    // of room), then the segment lengths (floats) of each fiber of a group.
    struct MeasureScratch
    {
      explicit MeasureScratch(vtkIdType n)
        : staging(n + 2 + 8), segments(n + 16), size(3 * static_cast<std::size_t>(staging) +
                                                     MeasureGroup * static_cast<std::size_t>(segments) / 2 + 1)
      {
      }
      vtkIdType staging;  // doubles per coordinate
      vtkIdType segments; // floats per fiber
      std::size_t size;
    };

    namespace Sse2
    {
      constexpr int W = 2;
#include "DoubleLanes.inl"

      inline D Sqrt(D v) { return _mm_sqrt_pd(v); }
      inline bool AllLanes(Q m) { return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) == 0x3; }
      inline D InverseRoot(D q) { return 1.0 / Sqrt(q); }
      inline void LoadPoints(const float* p, D& x, D& y, D& z)
      {
        for (int l = 0; l < W; ++l)
        {
          x[l] = p[3 * l];
          y[l] = p[3 * l + 1];
          z[l] = p[3 * l + 2];
        }
      }
#include "OrientationColorLanes.inl"
#include "MeasureLanes.inl"
    } // namespace Sse2

    AXONEL_LANE_TARGET_BEGIN(AXONEL_AVX2_TARGET)
    namespace Avx2
    {
      constexpr int W = 4;
#include "DoubleLanes.inl"

      inline D Sqrt(D v) { return _mm256_sqrt_pd(v); }
      inline bool AllLanes(Q m) { return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) == 0xF; }
      inline D InverseRoot(D q) { return 1.0 / Sqrt(q); }
      inline void LoadPoints(const float* p, D& x, D& y, D& z)
      {
        const __m128i at = _mm_setr_epi32(0, 3, 6, 9);
        x = reinterpret_cast<D>(_mm256_cvtps_pd(_mm_i32gather_ps(p, at, 4)));
        y = reinterpret_cast<D>(_mm256_cvtps_pd(_mm_i32gather_ps(p + 1, at, 4)));
        z = reinterpret_cast<D>(_mm256_cvtps_pd(_mm_i32gather_ps(p + 2, at, 4)));
      }
#include "OrientationColorLanes.inl"
#include "MeasureLanes.inl"
    } // namespace Avx2
    AXONEL_LANE_TARGET_END

    AXONEL_LANE_TARGET_BEGIN(AXONEL_AVX512_TARGET)
    namespace Avx512
    {
      constexpr int W = 8;
#include "DoubleLanes.inl"

      inline D Sqrt(D v) { return _mm512_sqrt_pd(v); }
      inline bool AllLanes(Q m) { return _mm512_movepi64_mask(reinterpret_cast<__m512i>(m)) == 0xFF; }
      // The 14-bit estimate and two Newton steps y (1.5 - 0.5 q y y).
      inline D InverseRoot(D q)
      {
        D y = reinterpret_cast<D>(_mm512_rsqrt14_pd(reinterpret_cast<__m512d>(q)));
        const D half = q * 0.5;
        y = y * (1.5 - half * y * y);
        return y * (1.5 - half * y * y);
      }
      // The 24 floats of 8 points, sorted into x, y and z by two-source permutes.
      inline void LoadPoints(const float* p, D& x, D& y, D& z)
      {
        const __m512 a = _mm512_loadu_ps(p);
        const __m512 b = _mm512_castps256_ps512(_mm256_loadu_ps(p + 16));
        const __m512i at = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m512i one = _mm512_set1_epi32(1);
        const __m512i atY = _mm512_add_epi32(at, one);
        const __m512i atZ = _mm512_add_epi32(atY, one);
        x = reinterpret_cast<D>(_mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutex2var_ps(a, at, b))));
        y = reinterpret_cast<D>(_mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutex2var_ps(a, atY, b))));
        z = reinterpret_cast<D>(_mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutex2var_ps(a, atZ, b))));
      }
#include "OrientationColorLanes.inl"
#include "MeasureLanes.inl"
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

  std::size_t MeasureScratchDoubles(vtkIdType n)
  {
    return MeasureScratch(n).size;
  }

  void MeasureFibersLanes(LaneIsa isa, const float* points, const IdValue* starts, int count, float lo[3], float hi[3],
                          unsigned char* rgba, double* scratch, float* lengths)
  {
    switch (LaneIsaSupported(isa) ? isa : LaneIsa::Sse2)
    {
      case LaneIsa::Avx512:
        return Avx512::MeasureFibers(points, starts, count, lo, hi, rgba, scratch, lengths);
      case LaneIsa::Avx2:
        return Avx2::MeasureFibers(points, starts, count, lo, hi, rgba, scratch, lengths);
      default:
        return Sse2::MeasureFibers(points, starts, count, lo, hi, rgba, scratch, lengths);
    }
  }
} // namespace Orvek::Fiber
