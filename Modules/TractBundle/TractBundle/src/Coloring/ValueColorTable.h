#pragma once
// Thread-safe reading of a built vtkLookupTable: the RGB bytes trunc(channel * 255) that the
// table's colour of a value gives.

#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace Orvek::Fiber
{
  class ValueColorTable
  {
  public:
    explicit ValueColorTable(vtkLookupTable* table) : m_Table(table)
    {
      const vtkIdType n = table->GetNumberOfTableValues();
      m_Bytes.resize(static_cast<size_t>(4 * n));
      for (vtkIdType i = 0; i < n; ++i)
      {
        double rgba[4];
        table->GetTableValue(i, rgba);
        for (int c = 0; c < 4; ++c)
          m_Bytes[4 * i + c] = ToByte(rgba[c]);
      }
      double nan[4];
      table->GetNanColor(nan);
      for (int c = 0; c < 3; ++c)
        m_Nan[c] = ToByte(nan[c]);
    }

    // Builds the table used by the value colourings: range (0, 0.8).
    static vtkSmartPointer<vtkLookupTable> MakeDefault()
    {
      auto lut = vtkSmartPointer<vtkLookupTable>::New();
      lut->SetTableRange(0.0, 0.8);
      lut->Build();
      return lut;
    }

    void Color(double v, unsigned char rgb[3]) const { ColorOfIndex(Index(v), rgb); }

    vtkIdType Index(double v) const { return m_Table->GetIndex(v); }

    void ColorOfIndex(vtkIdType idx, unsigned char rgb[3]) const
    {
      const unsigned char* src = (idx >= 0 && 4 * idx < static_cast<vtkIdType>(m_Bytes.size()))
                                   ? &m_Bytes[static_cast<size_t>(4 * idx)]
                                   : m_Nan;
      rgb[0] = src[0];
      rgb[1] = src[1];
      rgb[2] = src[2];
    }

  private:
    // The table stores bytes; its colour is byte / 255, and trunc(colour * 255) is taken back.
    static unsigned char ToByte(double channel)
    {
      const double v = channel * 255.0;
      if (!(v > 0))
        return 0;
      if (v >= 255)
        return 255;
      return static_cast<unsigned char>(v);
    }

    vtkLookupTable* m_Table;
    std::vector<unsigned char> m_Bytes;
    unsigned char m_Nan[3] = {0, 0, 0};
  };

  // The steps of a non-decreasing index function of the doubles in [lo, hi]: the smallest value
  // of each index, found once by bisection, so that the index of a value is the number of steps
  // at or below it (added to the index of lo).
  class IndexSteps
  {
  public:
    IndexSteps() = default;

    template <typename IndexOf>
    IndexSteps(double lo, double hi, IndexOf indexOf)
    {
      m_Base = indexOf(lo);
      const vtkIdType top = indexOf(hi);
      m_Step.assign(static_cast<size_t>(std::max<vtkIdType>(top - m_Base, 0) + 2), 0.0);
      m_Step[0] = lo;
      for (vtkIdType i = m_Base + 1; i <= top; ++i)
        m_Step[static_cast<size_t>(i - m_Base)] = Smallest(lo, hi, [&](double v) { return indexOf(v) >= i; });
      m_Step.back() = std::numeric_limits<double>::infinity();
      const size_t steps = m_Step.size() - 2;
      if (steps > 1 && m_Step[steps] > m_Step[1])
        m_Scale = static_cast<double>(steps - 1) / (m_Step[steps] - m_Step[1]);
    }

    // Index of v in [lo, hi].
    vtkIdType Index(double v) const
    {
      const vtkIdType steps = static_cast<vtkIdType>(m_Step.size()) - 2;
      if (steps <= 0)
        return m_Base;
      double guess = (v - m_Step[1]) * m_Scale + 1.0;
      guess = guess < 0.0 ? 0.0 : (guess > static_cast<double>(steps) ? static_cast<double>(steps) : guess);
      vtkIdType k = static_cast<vtkIdType>(guess);
      while (m_Step[static_cast<size_t>(k + 1)] <= v)
        ++k;
      while (k > 0 && m_Step[static_cast<size_t>(k)] > v)
        --k;
      return m_Base + k;
    }

    // Smallest value of index + 1 (infinity above the last step).
    double Next(vtkIdType index) const
    {
      const vtkIdType k = index - m_Base + 1;
      return k < static_cast<vtkIdType>(m_Step.size()) ? m_Step[static_cast<size_t>(k)]
                                                       : std::numeric_limits<double>::infinity();
    }

  private:
    // Smallest v in [lo, hi] that meets a condition that hi meets and that stays met above it.
    template <typename Condition>
    static double Smallest(double lo, double hi, Condition met)
    {
      if (met(lo))
        return lo;
      std::int64_t a = Key(lo), b = Key(hi); // met(b), not met(a)
      while (b - a > 1)
      {
        const std::int64_t mid = a + (b - a) / 2;
        (met(FromKey(mid)) ? b : a) = mid;
      }
      return FromKey(b);
    }
    // Doubles as integers of the same order.
    static std::int64_t Key(double d)
    {
      std::int64_t b;
      std::memcpy(&b, &d, sizeof b);
      return b < 0 ? -(b & INT64_MAX) : b;
    }
    static double FromKey(std::int64_t k)
    {
      const std::int64_t b = k < 0 ? (INT64_MIN | -k) : k;
      double d;
      std::memcpy(&d, &b, sizeof d);
      return d;
    }

    vtkIdType m_Base = 0;
    std::vector<double> m_Step; // m_Step[k]: smallest value of index m_Base + k; infinity last
    double m_Scale = 0.0;
  };
} // namespace Orvek::Fiber
