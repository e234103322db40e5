#pragma once
// The angle of a cosine in degrees, exactly as std::acos(c) * 180.0 / M_PI, for float cosines
// (the curvature colouring). Cosines of small angles, by far the most frequent along a fiber,
// are served without acos: a series gives the value to a few units in the last place, and a
// table with one byte per float cosine holds the difference to the exact value in those units.
//
// The library and its tests are compiled without contraction into fused multiply-adds, so that
// the series gives the same bits wherever it is inlined.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Orvek::Fiber
{
  class AngleDegrees
  {
  public:
    static constexpr int Lanes = 4;
    using FloatLanes = float __attribute__((vector_size(4 * Lanes)));
    using MaskLanes = std::int32_t __attribute__((vector_size(4 * Lanes)));
    // Doubles of two lanes (one SSE register); four lanes are a low and a high half.
    using DoubleHalf = double __attribute__((vector_size(16)));

    // Smallest cosine served by the table (about 20 degrees); the table holds every float from
    // here to 1.
    static constexpr float TableFrom = 0.9375f;

    // The shared table, filled on first use (one byte per float value, 1 MiB).
    static const AngleDegrees& Instance();

    // Degrees of a cosine clamped to [-1, 1] (NaN stays NaN).
    double operator()(float cosine) const
    {
      const MaskLanes all = {-1, -1, -1, -1};
      DoubleHalf lo, hi;
      (*this)(FloatLanes{cosine, cosine, cosine, cosine}, all, lo, hi);
      return lo[0];
    }

    // Degrees of the active lanes' cosines as above, lanes 0 and 1 into lo, 2 and 3 into hi;
    // inactive lanes give 0.
    void operator()(FloatLanes cosine, MaskLanes active, DoubleHalf& lo, DoubleHalf& hi) const
    {
      const FloatLanes one = {1.0f, 1.0f, 1.0f, 1.0f};
      cosine = cosine > one ? one : cosine;
      const DoubleHalf seriesLo = Series(DoubleHalf{cosine[0], cosine[1]});
      const DoubleHalf seriesHi = Series(DoubleHalf{cosine[2], cosine[3]});
      const MaskLanes tabled = cosine >= FloatLanes{TableFrom, TableFrom, TableFrom, TableFrom};
      if (All(tabled & active))
      {
        // The usual case: every lane from the table, without leaving the vector registers.
        const MaskLanes index = reinterpret_cast<MaskLanes>(cosine) - static_cast<std::int32_t>(Bits(TableFrom));
        const std::int8_t u[Lanes] = {m_Units[index[0]], m_Units[index[1]], m_Units[index[2]], m_Units[index[3]]};
        if ((u[0] != NotTabled) & (u[1] != NotTabled) & (u[2] != NotTabled) & (u[3] != NotTabled))
        {
          lo = AddUnits(seriesLo, u[0], u[1]);
          hi = AddUnits(seriesHi, u[2], u[3]);
          return;
        }
      }
      double out[Lanes];
      for (int l = 0; l < Lanes; ++l)
      {
        out[l] = 0.0;
        if (!active[l])
          continue;
        if (cosine[l] >= TableFrom)
        {
          const std::int8_t units = m_Units[Bits(cosine[l]) - Bits(TableFrom)];
          if (units != NotTabled)
          {
            out[l] = FromBits(Bits(l < 2 ? seriesLo[l] : seriesHi[l - 2]) + static_cast<std::int64_t>(units));
            continue;
          }
        }
        out[l] = Compute(cosine[l]);
      }
      lo = DoubleHalf{out[0], out[1]};
      hi = DoubleHalf{out[2], out[3]};
    }

    static double Compute(float cosine)
    {
      double c = cosine;
      if (c > 1.0)
        c = 1.0;
      if (c < -1.0)
        c = -1.0;
      return std::acos(c) * 180.0 / M_PI;
    }

  private:
    AngleDegrees();

    // Marks a cosine whose exact value is too far from the series: it is computed.
    static constexpr std::int8_t NotTabled = INT8_MIN;

    // acos(c) in degrees for 1 - 1/16 <= c <= 1, x = 1 - c, to a few units in the last place
    // (the table's corrections absorb them): sqrt(2x) times the series of 2 asin(z) / (2z),
    // z^2 = x / 2, to the order x^8.
    static DoubleHalf Series(DoubleHalf cosine)
    {
      const DoubleHalf x = 1.0 - cosine;
      const DoubleHalf p =
        1.0 + x * (1.0 / 12 + x * (3.0 / 160 + x * (5.0 / 896 + x * (35.0 / 18432 + x * (63.0 / 90112 +
              x * (231.0 / 851968 + x * (143.0 / 1310720 + x * (6435.0 / 142606336))))))));
      return SquareRoot(2.0 * x) * p * (180.0 / M_PI);
    }

    static DoubleHalf SquareRoot(DoubleHalf v)
    {
#ifdef __SSE2__
      return _mm_sqrt_pd(v);
#else
      return DoubleHalf{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
    }

    // The doubles whose bits are those of v plus the given units (v non-negative).
    static DoubleHalf AddUnits(DoubleHalf v, std::int8_t u0, std::int8_t u1)
    {
      using Int64Half = std::int64_t __attribute__((vector_size(16)));
      return reinterpret_cast<DoubleHalf>(reinterpret_cast<Int64Half>(v) + Int64Half{u0, u1});
    }

    static bool All(MaskLanes m) { return (m[0] & m[1] & m[2] & m[3]) != 0; }

    static std::uint32_t Bits(float f)
    {
      std::uint32_t b;
      std::memcpy(&b, &f, sizeof b);
      return b;
    }
    static std::int64_t Bits(double d)
    {
      std::int64_t b;
      std::memcpy(&b, &d, sizeof b);
      return b;
    }
    static double FromBits(std::int64_t b)
    {
      double d;
      std::memcpy(&d, &b, sizeof d);
      return d;
    }

    std::vector<std::int8_t> m_Units;
  };
} // namespace Orvek::Fiber
