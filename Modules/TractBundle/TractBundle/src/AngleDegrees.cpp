#include "AngleDegrees.h"

namespace Orvek::Fiber
{
  const AngleDegrees& AngleDegrees::Instance()
  {
    static const AngleDegrees table;
    return table;
  }

  AngleDegrees::AngleDegrees() : m_Table(Bits(1.0f) - Bits(TableFrom) + 1)
  {
    const std::int64_t size = static_cast<std::int64_t>(m_Table.size());
    const std::uint32_t first = Bits(TableFrom);
#pragma omp parallel for schedule(static)
    for (std::int64_t k = 0; k < size; ++k)
    {
      const std::uint32_t bits = first + static_cast<std::uint32_t>(k);
      float cosine;
      std::memcpy(&cosine, &bits, sizeof cosine);
      m_Table[static_cast<size_t>(k)] = Compute(cosine);
    }
  }
} // namespace Orvek::Fiber
