#pragma once
// Table indices of curvature values stored as floats, identical to those of the exact values.

#include "FiberCurvature.h"
#include "ValueColorTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Orvek::Fiber
{
  // The table index of a curvature value: normalised to the values' range, or capped at 1.
  class CurvatureColorIndex
  {
  public:
    CurvatureColorIndex(const ValueColorTable& table, bool normalize, const CurvatureRange& range)
      : m_Table(table), m_Normalize(normalize), m_Min(range.min), m_Max(range.max), m_Range(range.max - range.min)
    {
      if (range.min <= range.max)
        m_Steps = IndexSteps(range.min, range.max, [this](double v) { return Of(v); });
    }

    vtkIdType Of(double v) const
    {
      if (m_Normalize)
        v = m_Range > 0 ? (v - m_Min) / m_Range : 0.0; // equal values: v - minimum is 0
      else if (v > 1.0)
        v = 1.0;
      return m_Table.Index(v);
    }

    // The index of the value whose nearest float is f, when f tells it: the floats next to f
    // enclose the value, and every value of the range between them has the same index.
    bool OfRounded(float f, vtkIdType& index) const
    {
      if (std::isnan(f))
      {
        index = Of(f);
        return true;
      }
      const double below = std::max<double>(Neighbour(f, -1), m_Min);
      const double above = std::min<double>(Neighbour(f, 1), m_Max);
      if (!(below <= above))
        return false;
      index = m_Steps.Index(below);
      return m_Steps.Next(index) > above;
    }

  private:
    // The float next to f downwards (-1) or upwards (1).
    static float Neighbour(float f, int direction)
    {
      if (!(f > 0.0f && f < FLT_MAX))
        return std::nextafter(f, direction * INFINITY);
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      bits += direction;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }

    const ValueColorTable& m_Table;
    bool m_Normalize;
    double m_Min;
    double m_Max;
    double m_Range;
    IndexSteps m_Steps;
  };
} // namespace Orvek::Fiber
