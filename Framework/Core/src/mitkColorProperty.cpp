/*
 * Holds an RGB float color, black (0, 0, 0) by default. SetColor marks the property modified only
 * when the value changes, and the string form is the three components separated by spaces, such as
 * "1 0.5 0".
 */
#include "mitkColorProperty.h"

#include <sstream>

namespace mitk
{
  ColorProperty::ColorProperty() { m_Color.Fill(0.0f); }
  ColorProperty::ColorProperty(const float color[3]) { m_Color.Set(color[0], color[1], color[2]); }
  ColorProperty::ColorProperty(const Color& color) : m_Color(color) {}
  ColorProperty::ColorProperty(float red, float green, float blue) { m_Color.Set(red, green, blue); }

  void ColorProperty::SetColor(const Color& color)
  {
    if (!(m_Color == color))
    {
      m_Color = color;
      Modified();
    }
  }

  void ColorProperty::SetColor(float red, float green, float blue)
  {
    Color c;
    c.Set(red, green, blue);
    SetColor(c);
  }

  std::string ColorProperty::GetValueAsString() const
  {
    std::ostringstream ss;
    ss << m_Color[0] << " " << m_Color[1] << " " << m_Color[2];
    return ss.str();
  }

  bool ColorProperty::IsEqual(const BaseProperty& other) const
  {
    // Exact comparison: components that differ only by rounding count as different.
    return m_Color == static_cast<const Self&>(other).m_Color;
  }

  bool ColorProperty::Assign(const BaseProperty& other)
  {
    m_Color = static_cast<const Self&>(other).m_Color;
    return true;
  }
}
