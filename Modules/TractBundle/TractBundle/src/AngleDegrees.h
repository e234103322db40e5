#pragma once
// The angle of a cosine in degrees, exactly as std::acos(c) * 180.0 / M_PI, for float cosines
// (the curvature colouring). Cosines of angles up to 60 degrees, by far the most frequent along a
// fiber, are served without acos: a series gives the value to a few units in the last place, and
// a table with one byte per float cosine holds the difference to the exact value in those units.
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
    // Smallest cosine served by the table (60 degrees); the table holds every float from here
    // to 1 (8 MiB).
    static constexpr float TableFrom = 0.5f;
    // Smallest cosine of the short series (about 20 degrees); the wide one serves those below.
    static constexpr float ShortSeriesFrom = 0.9375f;
    // Marks a cosine whose exact value is too far from the series: it is computed.
    static constexpr std::int8_t NotTabled = INT8_MIN;

    // The shared table, filled on first use (one byte per float value, 1 MiB).
    static const AngleDegrees& Instance();

    // Degrees of a cosine clamped to [-1, 1] (NaN stays NaN).
    double operator()(float cosine) const
    {
      cosine = cosine > 1.0f ? 1.0f : cosine;
      if (cosine >= TableFrom)
      {
        const std::int8_t units = Units()[Bits(cosine) - Bits(TableFrom)];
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

    // Correction of the cosine whose float bits are Bits(TableFrom) + k, for k from 0 to
    // Bits(1.0f) - Bits(TableFrom), or NotTabled. Three more bytes follow the last entry, so that
    // a 32-bit load at any entry stays inside.
    const std::int8_t* Units() const { return m_Units.data(); }

    // The series of AngleSeries.inl for a float cosine of the table.
    static double Series(float cosine)
    {
      const double x = 1.0 - static_cast<double>(cosine);
      const double root = std::sqrt(2.0 * x);
      return cosine >= ShortSeriesFrom ? AngleSeries(x, root) : AngleSeriesWide(x, root);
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

    std::vector<std::int8_t> m_Units;
  };
} // namespace Orvek::Fiber
