#pragma once
// Thread-safe reading of a built vtkLookupTable: the RGB bytes trunc(channel * 255) that the
// table's colour of a value gives.

#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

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

    void Color(double v, unsigned char rgb[3]) const
    {
      const vtkIdType idx = m_Table->GetIndex(v);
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
} // namespace Orvek::Fiber
