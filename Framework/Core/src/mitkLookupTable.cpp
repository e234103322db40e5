/*
 * Builds 256-entry VTK colour tables for named colour maps. SetType replaces the wrapped VTK table
 * with a new one. It fills the table either by linear interpolation between colour stops or with
 * hue-spread label colours, then carries over the old table's scalar range. Types without a recipe
 * are filled as grayscale, with a warning. Equality compares the entry count, the range and each
 * RGBA value bitwise, but not the type.
 */
#include "mitkLookupTable.h"

#include "mitkLog.h"

#include <vtkLookupTable.h>
#include <vtkMath.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mitk
{
  // The index of a name is its type's value: SetType(string) casts the index, and
  // GetActiveTypeAsString indexes by m_Type. The nullptr ends the search.
  const char* const LookupTable::typenameList[] = {"Grayscale", "Inverse Grayscale", "Hot Iron", "Jet",
                                                   "Jet Transparent", "Plasma", "Inferno", "Viridis",
                                                   "Magma", "Multilabel", "PET Color", "PET 20", nullptr};

  namespace
  {
    constexpr int TableSize = 256;

    // Piecewise-linear ramp through (position, r, g, b) stops.
    struct Stop
    {
      double t, r, g, b;
    };

    // Stops must be ordered by t, from 0 to 1, and count must be at least two. For HOT_IRON entry
    // 128, t is about 0.502. That lies between stops 0.33 and 0.66, so f is about 0.521 and the
    // colour is about (1, 0.521, 0).
    void FillFromStops(vtkLookupTable* lut, const Stop* stops, int count, bool transparentStart)
    {
      lut->SetNumberOfTableValues(TableSize);
      for (int i = 0; i < TableSize; ++i)
      {
        const double t = static_cast<double>(i) / (TableSize - 1);
        int k = 0;
        // k stops at count-2, so stops[k+1] always stays inside the array.
        while (k < count - 2 && t > stops[k + 1].t)
          ++k;
        const Stop& a = stops[k];
        const Stop& b = stops[k + 1];
        // Two stops with equal t give f = 0 instead of a division by zero. The clamp covers a t
        // before the first stop.
        const double f = b.t > a.t ? std::clamp((t - a.t) / (b.t - a.t), 0.0, 1.0) : 0.0;
        // Only entry 0 is transparent, so the lowest value shows nothing.
        const double alpha = (transparentStart && i == 0) ? 0.0 : 1.0;
        lut->SetTableValue(i, a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b), alpha);
      }
    }
  }

  LookupTable::LookupTable() : m_LookupTable(vtkSmartPointer<vtkLookupTable>::New())
  {
    SetType(GRAYSCALE);
  }

  LookupTable::LookupTable(const LookupTable& other)
    : itk::Object(), m_LookupTable(vtkSmartPointer<vtkLookupTable>::New()), m_Type(other.m_Type)
  {
    // A deep copy means that later changes to either table do not reach the other.
    m_LookupTable->DeepCopy(other.m_LookupTable);
  }

  LookupTable::~LookupTable() = default;

  itk::LightObject::Pointer LookupTable::InternalClone() const
  {
    // A new object starts with one reference and the smart pointer adds a second; UnRegister drops
    // the first, so the result is the only owner.
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  vtkLookupTable* LookupTable::GetVtkLookupTable() const { return m_LookupTable; }

  void LookupTable::SetVtkLookupTable(vtkLookupTable* table)
  {
    // The table is shared, not copied, so the caller's later edits show through. Null, or the same
    // table again, is ignored without Modified.
    if (table && table != m_LookupTable.GetPointer())
    {
      m_LookupTable = table;
      Modified();
    }
  }

  void LookupTable::SetType(LookupTableType type)
  {
    m_Type = type;
    // A new VTK table: a table handed in by SetVtkLookupTable stays as its owner made it.
    const double* range = m_LookupTable->GetTableRange();
    // The range is read before the table is replaced, so the new table keeps the old scalar
    // mapping.
    const double low = range[0], high = range[1];
    m_LookupTable = vtkSmartPointer<vtkLookupTable>::New();
    vtkLookupTable* lut = m_LookupTable;
    switch (type)
    {
      case GRAYSCALE:
      {
        static const Stop s[] = {{0, 0, 0, 0}, {1, 1, 1, 1}};
        FillFromStops(lut, s, 2, false);
        break;
      }
      case INVERSE_GRAYSCALE:
      {
        static const Stop s[] = {{0, 1, 1, 1}, {1, 0, 0, 0}};
        FillFromStops(lut, s, 2, false);
        break;
      }
      case HOT_IRON:
      {
        static const Stop s[] = {{0, 0, 0, 0}, {0.33, 1, 0, 0}, {0.66, 1, 1, 0}, {1, 1, 1, 1}};
        FillFromStops(lut, s, 4, false);
        break;
      }
      case JET:
      case JET_TRANSPARENT:
      {
        static const Stop s[] = {{0, 0, 0, 0.5}, {0.125, 0, 0, 1}, {0.375, 0, 1, 1},
                                 {0.625, 1, 1, 0}, {0.875, 1, 0, 0}, {1, 0.5, 0, 0}};
        FillFromStops(lut, s, 6, type == JET_TRANSPARENT);
        break;
      }
      case MULTILABEL:
      {
        lut->SetNumberOfTableValues(TableSize);
        // Entry 0, label zero, is fully transparent black.
        lut->SetTableValue(0, 0, 0, 0, 0);
        for (int i = 1; i < TableSize; ++i)
        {
          // Golden-ratio hues give neighbouring labels distinct colours.
          const double h = std::fmod(i * 0.618033988749895, 1.0);
          double rgb[3];
          vtkMath::HSVToRGB(h, 0.8, 1.0, rgb, rgb + 1, rgb + 2);
          lut->SetTableValue(i, rgb[0], rgb[1], rgb[2], 1.0);
        }
        break;
      }
      // Each type without a case above lands here, including names that are listed in
      // typenameList.
      default:
        MITK_WARN << "Lookup table type " << typenameList[type] << " is shown as grayscale";
        {
          static const Stop s[] = {{0, 0, 0, 0}, {1, 1, 1, 1}};
          FillFromStops(lut, s, 2, false);
        }
        break;
    }
    lut->SetTableRange(low, high);
    Modified();
  }

  void LookupTable::SetType(const std::string& typeName)
  {
    // Names match exactly and by case. An unknown name only warns and leaves the type unchanged.
    for (int i = 0; typenameList[i]; ++i)
    {
      if (typeName == typenameList[i])
      {
        SetType(static_cast<LookupTableType>(i));
        return;
      }
    }
    MITK_WARN << "Unknown lookup table type " << typeName;
  }

  std::string LookupTable::GetActiveTypeAsString() const { return typenameList[m_Type]; }

  void LookupTable::SetTableRange(double min, double max)
  {
    m_LookupTable->SetTableRange(min, max);
    Modified();
  }

  int LookupTable::GetNumberOfColors() const { return static_cast<int>(m_LookupTable->GetNumberOfTableValues()); }

  bool LookupTable::operator==(const LookupTable& other) const
  {
    // The same VTK object is equal without scanning its entries.
    if (m_LookupTable == other.m_LookupTable)
      return true;
    vtkLookupTable* a = m_LookupTable;
    vtkLookupTable* b = other.m_LookupTable;
    if (a->GetNumberOfTableValues() != b->GetNumberOfTableValues())
      return false;
    const double* ra = a->GetTableRange();
    const double* rb = b->GetTableRange();
    if (ra[0] != rb[0] || ra[1] != rb[1])
      return false;
    for (vtkIdType i = 0; i < a->GetNumberOfTableValues(); ++i)
    {
      double ca[4], cb[4];
      a->GetTableValue(i, ca);
      b->GetTableValue(i, cb);
      // The comparison is bitwise, so 0.0 and -0.0 differ.
      if (std::memcmp(ca, cb, sizeof(ca)) != 0)
        return false;
    }
    return true;
  }
}
