#pragma once
// Thread-safe reading of a built vtkLookupTable: the RGB bytes trunc(channel * 255) that the
// table's colour of a value gives.

#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

  // The colours of a table for values in [0, 1] without calling it: the table's index never
  // decreases with the value, so the smallest value of each index is found once by bisection and
  // a value's index is the number of those at or below it. Other values ask the table.
  class UnitValueColors
  {
  public:
    explicit UnitValueColors(const ValueColorTable& table) : m_Table(table)
    {
      m_Base = table.Index(0.0);
      m_Top = table.Index(1.0);
      m_Threshold.assign(static_cast<size_t>(std::max<vtkIdType>(m_Top - m_Base, 0) + 1), 0.0);
      for (vtkIdType i = m_Base + 1; i <= m_Top; ++i)
        m_Threshold[static_cast<size_t>(i - m_Base)] = SmallestWithIndex(i);
      const vtkIdType steps = m_Top - m_Base;
      if (steps > 1 && m_Threshold[static_cast<size_t>(steps)] > m_Threshold[1])
        m_Scale = static_cast<double>(steps - 1) / (m_Threshold[static_cast<size_t>(steps)] - m_Threshold[1]);
    }

    void Color(double v, unsigned char rgb[3]) const
    {
      if (!(v >= 0.0 && v <= 1.0))
      {
        m_Table.Color(v, rgb);
        return;
      }
      m_Table.ColorOfIndex(Index(v), rgb);
    }

    // The table's index of v in [0, 1].
    vtkIdType Index(double v) const
    {
      const vtkIdType steps = m_Top - m_Base;
      if (steps <= 0)
        return m_Base;
      double guess = (v - m_Threshold[1]) * m_Scale + 1.0;
      guess = guess < 0.0 ? 0.0 : (guess > static_cast<double>(steps) ? static_cast<double>(steps) : guess);
      vtkIdType k = static_cast<vtkIdType>(guess);
      while (k < steps && m_Threshold[static_cast<size_t>(k + 1)] <= v)
        ++k;
      while (k > 0 && m_Threshold[static_cast<size_t>(k)] > v)
        --k;
      return m_Base + k;
    }

  private:
    // Smallest v in [0, 1] whose index is at least i (the index of 1 is at least i).
    double SmallestWithIndex(vtkIdType i) const
    {
      std::int64_t lo = Bits(0.0), hi = Bits(1.0); // index(lo) < i <= index(hi)
      while (hi - lo > 1)
      {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (m_Table.Index(FromBits(mid)) >= i ? hi : lo) = mid;
      }
      return FromBits(hi);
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

    const ValueColorTable& m_Table;
    vtkIdType m_Base = 0;
    vtkIdType m_Top = 0;
    std::vector<double> m_Threshold; // m_Threshold[k]: smallest value of index m_Base + k
    double m_Scale = 0.0;
  };
} // namespace Orvek::Fiber
