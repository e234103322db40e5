// GCC 12 takes the undefined pass-through operand of AVX-512 intrinsics for an uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Lane vectors pass only between functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "LinearResampling.h"

#include <mitkLogMacros.h>
#include <mitkNumericTypes.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <immintrin.h>

// The lane code (ResampleLanes.inl) is compiled for SSE2 (any x86-64), AVX2 and AVX-512 and chosen
// at run time; the library is built without contraction into fused multiply-adds, so every width
// gives the bits of the scalar rule.

namespace Orvek::Fiber
{
  namespace
  {
    // The smallest x in [0, inf] for which the monotonic test holds; NaN when there is none.
    template <typename Test>
    double LowestPassing(Test test)
    {
      // For non-negative doubles, the bit patterns read as unsigned integers ascend with the
      // values. A binary search over the integers from +0 to +inf therefore visits every double in
      // that range in order, subnormals included.
      std::uint64_t lo = 0, hi = 0x7FF0000000000000ull; // +0 and +inf: ordered like their values
      auto value = [](std::uint64_t bits) {
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
      };
      // When even +inf fails the monotonic test, no value passes. Testing the top once lets the
      // loop assume that hi always passes.
      if (!test(value(hi)))
        return std::numeric_limits<double>::quiet_NaN();
      while (lo < hi)
      {
        // hi - lo never exceeds the bits of +inf, so mid stays in [lo, hi) without overflow. The
        // loop keeps hi passing and every value below lo failing, and halving a range of under
        // 2^63 ends within 63 steps.
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (test(value(mid)))
          hi = mid;
        else
          lo = mid + 1;
      }
      return value(lo);
    }

    namespace Sse2
    {
      // SSE2 keeps four lanes like AVX2, held as two registers of two doubles.
      constexpr int W = 4;
#include "DoubleLanes.inl"
      using D2 = double __attribute__((vector_size(16)));

      // SSE2 registers hold two doubles, so lanes 0–1 and 2–3 are rooted apart with the correctly
      // rounded SSE2 root and joined back in lane order.
      inline D Sqrt(D v)
      {
        const D2 lo = _mm_sqrt_pd(__builtin_shufflevector(v, v, 0, 1));
        const D2 hi = _mm_sqrt_pd(__builtin_shufflevector(v, v, 2, 3));
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
      }
      // The sign bit of each 64-bit mask lane becomes bit k of the result: lanes 0–1 from the
      // first movemask, lanes 2–3 shifted up by two. For example, mask lanes (-1, 0, 0, -1) give
      // 0b1001 = 9.
      inline unsigned Bits(Q m)
      {
        const D v = reinterpret_cast<D>(m);
        return static_cast<unsigned>(_mm_movemask_pd(__builtin_shufflevector(v, v, 0, 1)) |
                                     (_mm_movemask_pd(__builtin_shufflevector(v, v, 2, 3)) << 2));
      }
      // base[index] in the lanes of mask, zero elsewhere.
      inline D Gather(const double* base, Q index, Q mask)
      {
        // Lanes outside the mask stay zero and their index is never read, which matches the zero
        // source of the AVX2 and AVX-512 gathers.
        D out = {};
        for (int k = 0; k < W; ++k)
          if (mask[k])
            out[k] = base[index[k]];
        return out;
      }
#include "ResampleLanes.inl"
    } // namespace Sse2

    AXONEL_LANE_TARGET_BEGIN(AXONEL_AVX2_TARGET)
    namespace Avx2
    {
      constexpr int W = 4;
#include "DoubleLanes.inl"

      inline D Sqrt(D v) { return _mm256_sqrt_pd(v); }
      inline unsigned Bits(Q m) { return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m))); }
      inline D Gather(const double* base, Q index, Q mask)
      {
        // The mask's sign bits choose the lanes to load, and the rest keep the zero source. The
        // scale 8 turns each 64-bit index into the byte offset of a double.
        return _mm256_mask_i64gather_pd(_mm256_setzero_pd(), base, reinterpret_cast<__m256i>(index),
                                        reinterpret_cast<__m256d>(mask), 8);
      }
#include "ResampleLanes.inl"
    } // namespace Avx2
    AXONEL_LANE_TARGET_END

    AXONEL_LANE_TARGET_BEGIN(AXONEL_AVX512_TARGET)
    namespace Avx512
    {
      constexpr int W = 8;
#include "DoubleLanes.inl"

      inline D Sqrt(D v) { return _mm512_sqrt_pd(v); }
      inline unsigned Bits(Q m) { return _mm512_movepi64_mask(reinterpret_cast<__m512i>(m)); }
      inline D Gather(const double* base, Q index, Q mask)
      {
        // The AVX-512 gather takes a bit mask rather than a vector, so Bits converts the lane mask
        // first. Unlike AVX2, the index comes before the base.
        return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), static_cast<__mmask8>(Bits(mask)),
                                        reinterpret_cast<__m512i>(index), base, 8);
      }
#include "ResampleLanes.inl"
    } // namespace Avx512
    AXONEL_LANE_TARGET_END
  } // namespace

  void ResampleStaging::Reserve(vtkIdType points)
  {
    // Reserve only grows: a request no larger than the current slot keeps the buffer and its
    // contents.
    if (points <= slot)
      return;
    // assign zero-fills the whole buffer and drops any staged points. For example, 100 points take
    // 3 * 100 * 16 = 4800 doubles.
    data.assign(static_cast<size_t>(3 * points * MaxResampleLanes), 0.0);
    slot = points;
  }

  void ResampleTarget::ResetMeasures()
  {
    for (int c = 0; c < 3; ++c)
    {
      // The bounds start inverted, so any finite coordinate lies below lo and above hi.
      lo[c] = std::numeric_limits<float>::max();
      hi[c] = -std::numeric_limits<float>::max();
    }
    behind = missed = 0;
  }

  void LogResampleErrors(std::uint64_t behind, std::uint64_t missed)
  {
    // Each counted error gets its own line, so a count of n logs n identical messages and zero
    // logs nothing.
    for (std::uint64_t k = 0; k < behind; ++k)
      MITK_INFO << "ERROR1 - linear resampling";
    for (std::uint64_t k = 0; k < missed; ++k)
      MITK_WARN << "ERROR2 - linear resampling";
  }

  double ResampleWalkBound(const double* points, vtkIdType n, double distance)
  {
    // Two for the fiber's first and end point; n of 0 or 1 yields just this.
    double bound = 2;
    for (vtkIdType j = 1; j < n; ++j)
    {
      const double* p = points + 3 * (j - 1);
      const double* v = points + 3 * j;
      const double l = std::sqrt((v[0] - p[0]) * (v[0] - p[0]) + (v[1] - p[1]) * (v[1] - p[1]) +
                                 (v[2] - p[2]) * (v[2] - p[2]));
      // For example, points (0,0,0) and (0,0,2.5) with D = 1 give 2 + floor(2.5) + 3 = 7.
      bound += std::isfinite(l) ? std::floor(l / distance) + 3 : 3;
    }
    return bound;
  }

  // Each bound is searched once here, so a walk compares squared distances only. tailFrom is never
  // NaN, since the root of +inf exceeds 0.0001.
  ResampleDistance::ResampleDistance(double d)
    : distance(d),
      squared(d * d),
      farFrom(LowestPassing([d](double x) { return std::sqrt(x) >= d; })),
      nearBelow(LowestPassing([d](double x) { return !(std::sqrt(x) - d <= mitk::eps); })),
      tailFrom(LowestPassing([](double x) { return std::sqrt(x) > 0.0001; }))
  {
  }

  template <typename C, typename P>
  void ResampleLinearFibers(LaneIsa isa, const C* offsets, const C* connectivity, const P* coords, vtkIdType count,
                            const ResampleDistance& r, vtkIdType first, vtkIdType last, ResampleStaging& staging,
                            ResampleTarget& m)
  {
    // A set the processor lacks falls back to SSE2, which every x86-64 has; any other value also
    // ends in the SSE2 default.
    switch (LaneIsaSupported(isa) ? isa : LaneIsa::Sse2)
    {
      case LaneIsa::Avx512:
        return Avx512::Walk(offsets, connectivity, coords, count, r, first, last, staging, m);
      case LaneIsa::Avx2:
        return Avx2::Walk(offsets, connectivity, coords, count, r, first, last, staging, m);
      default:
        return Sse2::Walk(offsets, connectivity, coords, count, r, first, last, staging, m);
    }
  }

// Four explicit instantiations, one for each pair of id and coordinate type, keep the template
// body in this file.
#define AXONEL_RESAMPLE_FIBERS(C, P)                                                                                   \
  template void ResampleLinearFibers<C, P>(LaneIsa, const C*, const C*, const P*, vtkIdType, const ResampleDistance&, \
                                           vtkIdType, vtkIdType, ResampleStaging&, ResampleTarget&);
  AXONEL_RESAMPLE_FIBERS(Id32, float)
  AXONEL_RESAMPLE_FIBERS(Id32, double)
  AXONEL_RESAMPLE_FIBERS(IdValue, float)
  AXONEL_RESAMPLE_FIBERS(IdValue, double)
#undef AXONEL_RESAMPLE_FIBERS
} // namespace Orvek::Fiber
