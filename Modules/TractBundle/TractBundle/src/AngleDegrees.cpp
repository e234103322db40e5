/*
 * Builds the shared correction table once. For every float cosine from TableFrom to 1, it stores
 * how many units in the last place the exact degrees differ from the series. Cosines whose
 * difference does not fit a signed byte get NotTabled instead.
 */
#include "AngleDegrees.h"

namespace Orvek::Fiber
{
  const AngleDegrees& AngleDegrees::Instance()
  {
    // A function-local static is initialised once, even when several threads call at the same
    // time.
    static const AngleDegrees table;
    return table;
  }

  AngleDegrees::AngleDegrees() : m_Units(Bits(1.0f) - Bits(TableFrom) + 1 + 3, 0)
  {
    const std::int64_t size = static_cast<std::int64_t>(Bits(1.0f) - Bits(TableFrom) + 1);
    const std::uint32_t first = Bits(TableFrom);
#pragma omp parallel for schedule(static)
    // Each entry depends only on its own k, so the blocks share nothing.
    for (std::int64_t k = 0; k < size; ++k)
    {
      const std::uint32_t bits = first + static_cast<std::uint32_t>(k);
      float cosine;
      std::memcpy(&cosine, &bits, sizeof cosine);
      const double series = Series(cosine);
      // Both are non-negative, so the difference of their bits counts units in the last place.
      const std::int64_t units = Bits(Compute(cosine)) - Bits(series);
      // A difference of -128 would collide with the marker, and one above 127 does not fit, so
      // both fall back to acos.
      m_Units[static_cast<size_t>(k)] =
        units > NotTabled && units <= INT8_MAX ? static_cast<std::int8_t>(units) : NotTabled;
    }
  }
} // namespace Orvek::Fiber
