/*
 * Builds the shared correction table once, on first use. For every float cosine from TableFrom to
 * 1, it stores how many units in the last place the series is off from the acos value, packed two
 * entries per byte.
 */
#include "AngleDegrees.h"
#include "OrvekWorkTeam.h"

namespace Orvek::Fiber
{
  const AngleDegrees& AngleDegrees::Instance()
  {
    static const AngleDegrees table;
    return table;
  }

  // Size: one byte for each pair of entries, plus three zero bytes so that 32-bit gathers stay in
  // bounds.
  AngleDegrees::AngleDegrees() : m_Units((Bits(1.0f) - Bits(TableFrom) + 2) / 2 + 3, 0)
  {
    const std::uint32_t first = Bits(TableFrom);
    const std::uint32_t count = Bits(1.0f) - first + 1;
    const std::int64_t bytes = static_cast<std::int64_t>((count + 1) / 2);
    auto correction = [first](std::uint32_t k) {
      const std::uint32_t bits = first + k;
      float cosine;
      std::memcpy(&cosine, &bits, sizeof cosine);
      // Both are non-negative, so the difference of their bits counts units in the last place.
      const std::int64_t units = Bits(Compute(cosine)) - Bits(Series(cosine));
      // Only differences in -7..7 fit the signed nibble; anything else is stored as NotTabled.
      return units > NotTabled && units <= 7 ? static_cast<int>(units) : NotTabled;
    };
    RunBlocks(static_cast<size_t>(bytes), size_t(1) << 16, [&](size_t begin, size_t end, unsigned int) {
      for (size_t b = begin; b < end; ++b)
      {
        const std::uint32_t k = static_cast<std::uint32_t>(2 * b);
        const int low = correction(k);
        // When the entry count is odd, the high half of the last byte is set to 0.
        const int high = k + 1 < count ? correction(k + 1) : 0;
        m_Units[b] = static_cast<std::uint8_t>((low & 15) | ((high & 15) << 4));
      }
    });
  }
} // namespace Orvek::Fiber
