#pragma once
// The angle of a cosine in degrees, exactly as std::acos(c) * 180.0 / M_PI, for float cosines
// (the curvature colouring). Cosines of small angles, by far the most frequent along a fiber,
// are served without acos: a series gives the value to a few units in the last place, and a
// table with four bits per float cosine holds the difference to the exact value in those units.
//
// The library and its tests are compiled without contraction into fused multiply-adds, so that
// the series gives the same bits wherever it is inlined, at any vector width.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Orvek::Fiber
{
#include "AngleSeries.inl"

  class AngleDegrees
  {
  public:
    // Smallest cosine served by the table (about 20 degrees); the table holds every float from
    // here to 1 (512 KiB). A wider table costs more in cache misses than it saves in acos.
    static constexpr float TableFrom = 0.9375f;
    // Marks a cosine whose exact value is too far from the series: it is computed.
    static constexpr int NotTabled = -8;

    // The shared table, filled on first use.
    static const AngleDegrees& Instance();

    // Degrees of a cosine clamped to [-1, 1] (NaN stays NaN).
    double operator()(float cosine) const
    {
      cosine = cosine > 1.0f ? 1.0f : cosine;
      if (cosine >= TableFrom)
      {
        const int units = Unit(Units(), Bits(cosine) - Bits(TableFrom));
        if (units != NotTabled)
          return FromBits(Bits(Series(cosine)) + units);
      }
      return Compute(cosine);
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

    // Corrections of the cosines whose float bits are Bits(TableFrom) + k, for k from 0 to
    // Bits(1.0f) - Bits(TableFrom), or NotTabled: a signed four-bit number, entry k in the low
    // half of byte k / 2 when k is even, else in its high half. Three more bytes follow the last
    // entry, so that a 32-bit load at any entry's byte stays inside.
    const std::uint8_t* Units() const { return m_Units.data(); }

    static int Unit(const std::uint8_t* units, std::uint32_t k)
    {
      const int nibble = (units[k >> 1] >> ((k & 1u) * 4u)) & 15;
      return nibble >= 8 ? nibble - 16 : nibble;
    }

    // The series of AngleSeries.inl for a float cosine.
    static double Series(float cosine)
    {
      const double x = 1.0 - static_cast<double>(cosine);
      return AngleSeries(x, std::sqrt(2.0 * x));
    }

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

  private:
    AngleDegrees();

    std::vector<std::uint8_t> m_Units;
  };
} // namespace Orvek::Fiber
