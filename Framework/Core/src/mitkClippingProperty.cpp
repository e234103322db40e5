/*
 * Property for a clipping plane given by origin and normal, plus an on/off flag. Each setter calls
 * Modified only on a change, and the string form is the flag, the origin and the normal separated
 * by spaces.
 */
#include "mitkClippingProperty.h"

#include <sstream>

namespace mitk
{
  // The default is disabled, with zero origin and normal; the plane constructor enables clipping.
  ClippingProperty::ClippingProperty() : m_ClippingEnabled(false)
  {
    m_Origin.Fill(0.0);
    m_Normal.Fill(0.0);
  }

  ClippingProperty::ClippingProperty(const Point3D& origin, const Vector3D& normal)
    : m_ClippingEnabled(true), m_Origin(origin), m_Normal(normal)
  {
  }

  void ClippingProperty::SetClippingEnabled(bool enabled)
  {
    if (m_ClippingEnabled != enabled)
    {
      m_ClippingEnabled = enabled;
      Modified();
    }
  }

  void ClippingProperty::SetOrigin(const Point3D& origin)
  {
    if (m_Origin != origin)
    {
      m_Origin = origin;
      Modified();
    }
  }

  void ClippingProperty::SetNormal(const Vector3D& normal)
  {
    if (m_Normal != normal)
    {
      m_Normal = normal;
      Modified();
    }
  }

  std::string ClippingProperty::GetValueAsString() const
  {
    std::ostringstream ss;
    ss << (m_ClippingEnabled ? "1" : "0") << " " << m_Origin << " " << m_Normal;
    return ss.str();
  }

  bool ClippingProperty::IsEqual(const BaseProperty& other) const
  {
    // BaseProperty's operator== and AssignProperty call these only after matching the dynamic
    // type, which is what makes the static_cast hold.
    const auto& o = static_cast<const Self&>(other);
    return m_ClippingEnabled == o.m_ClippingEnabled && m_Origin == o.m_Origin && m_Normal == o.m_Normal;
  }

  bool ClippingProperty::Assign(const BaseProperty& other)
  {
    const auto& o = static_cast<const Self&>(other);
    m_ClippingEnabled = o.m_ClippingEnabled;
    m_Origin = o.m_Origin;
    m_Normal = o.m_Normal;
    return true;
  }
}
