/*
 * Holds a 3×3 double matrix that starts zero-filled, prints it as three space-separated text rows,
 * and maps it to and from a flat nine-element JSON array in row-major order.
 */
#include "mitkMatrix3DProperty.h"

#include "mitkJsonNumber.h"

#include <sstream>

namespace mitk
{
  Matrix3DProperty::Matrix3DProperty() { m_Value.Fill(0.0); }

  std::string Matrix3DProperty::GetValueAsString() const
  {
    std::ostringstream text;
    for (unsigned int r = 0; r < 3; ++r)
      text << m_Value[r][0] << ' ' << m_Value[r][1] << ' ' << m_Value[r][2] << '\n';
    return text.str();
  }

  bool Matrix3DProperty::ToJSON(nlohmann::json& j) const
  {
    j = nlohmann::json::array();
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        j.push_back(m_Value[r][c]);
    return true;
  }

  bool Matrix3DProperty::FromJSON(const nlohmann::json& j)
  {
    MatrixType value;
    value.Fill(0.0);
    // With exactly nine entries, entry k goes to row k / 3 and column k % 3, so entry 5 lands at
    // row 1, column 2, the order ToJSON writes; any other input keeps the zero fill.
    if (j.is_array() && j.size() == 9)
      for (unsigned int k = 0; k < 9; ++k)
        value[k / 3][k % 3] = JsonNumber<double>(j.at(k));
    SetValue(value);
    return true;
  }

  itk::LightObject::Pointer Matrix3DProperty::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }
}
