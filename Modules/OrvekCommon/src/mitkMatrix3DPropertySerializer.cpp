/*
 * Writes a 3×3 matrix property as a tinyxml2 "matrix" element with one double attribute per cell,
 * and reads such an element back into a new property. Serialize and Deserialize walk the same
 * cells table, so each attribute name always maps to the same row and column in both directions.
 */
#include "mitkMatrix3DPropertySerializer.h"

#include "mitkMatrix3DProperty.h"

#include <tinyxml2.h>

namespace mitk
{
  namespace
  {
    // Attribute names in the order they are written and read: column by column.
    struct Cell
    {
      const char* name;
      unsigned int row;
      unsigned int column;
    };
    constexpr Cell cells[9] = {{"M00", 0, 0}, {"M10", 1, 0}, {"M20", 2, 0}, {"M01", 0, 1}, {"M11", 1, 1},
                               {"M21", 2, 1}, {"M02", 0, 2}, {"M12", 1, 2}, {"M22", 2, 2}};
  }

  tinyxml2::XMLElement* Matrix3DPropertySerializer::Serialize(tinyxml2::XMLDocument& document)
  {
    // A property of any other type yields no element.
    const auto* property = dynamic_cast<const Matrix3DProperty*>(GetProperty());
    if (!property)
      return nullptr;
    const Matrix3DProperty::MatrixType value = property->GetValue();
    tinyxml2::XMLElement* element = document.NewElement("matrix");
    for (const Cell& cell : cells)
      element->SetAttribute(cell.name, value[cell.row][cell.column]);
    return element;
  }

  BaseProperty::Pointer Matrix3DPropertySerializer::Deserialize(const tinyxml2::XMLElement* element)
  {
    if (!element)
      return nullptr;
    Matrix3DProperty::MatrixType value;
    for (const Cell& cell : cells)
    {
      double v = 0;
      // A single missing or non-numeric attribute rejects the whole element, so no partly filled
      // matrix is ever returned.
      if (element->QueryDoubleAttribute(cell.name, &v) != tinyxml2::XML_SUCCESS)
        return nullptr;
      value[cell.row][cell.column] = v;
    }
    return Matrix3DProperty::New(value).GetPointer();
  }
}
