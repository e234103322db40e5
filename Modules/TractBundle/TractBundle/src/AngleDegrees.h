#pragma once
// The angle of a cosine in degrees, exactly as std::acos(c) * 180.0 / M_PI, for float cosines
// (the curvature colouring). Cosines of small angles, by far the most frequent along a fiber,
// come from a table with one entry per float value filled with that same expression.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Orvek::Fiber
{
  class AngleDegrees
  {
  public:
    // Smallest cosine served by the table (about 10 degrees); the table holds every float from
    // here to 1.
    static constexpr float TableFrom = 0.984375f;

    // The shared table, filled on first use (8 bytes per float value, 2 MiB).
    static const AngleDegrees& Instance();

    // Degrees of a cosine clamped to [-1, 1] (NaN stays NaN).
    double operator()(float cosine) const
    {
      if (cosine > 1.0f)
        cosine = 1.0f;
      if (cosine >= TableFrom)
        return m_Table[Bits(cosine) - Bits(TableFrom)];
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

  private:
    AngleDegrees();
    static std::uint32_t Bits(float f)
    {
      std::uint32_t b;
      std::memcpy(&b, &f, sizeof b);
      return b;
    }

    std::vector<double> m_Table;
  };
} // namespace Orvek::Fiber
