/*
 * Declares a BaseProperty that stores a clipping plane, so it can be compared with operator== and
 * take another property's value through AssignProperty. Its Clone runs mitkPropertyInternalClone,
 * which builds the copy with the defaulted copy constructor, so the enabled flag, origin and
 * normal are all copied.
 */
#pragma once

#include "mitkBaseProperty.h"
#include "mitkNumericTypes.h"

namespace mitk
{
  // A clipping plane: on/off, a point on the plane and its normal.
  class ClippingProperty : public BaseProperty
  {
  public:
    mitkClassMacro(ClippingProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    // The second New form builds the property from a point on the plane and its normal.
    mitkNewMacro2Param(ClippingProperty, const Point3D&, const Vector3D&);
    mitkCloneMacro(Self);
    using BaseProperty::operator=;

    bool GetClippingEnabled() const { return m_ClippingEnabled; }
    void SetClippingEnabled(bool enabled);
    const Point3D& GetOrigin() const { return m_Origin; }
    void SetOrigin(const Point3D& origin);
    const Vector3D& GetNormal() const { return m_Normal; }
    void SetNormal(const Vector3D& normal);
    std::string GetValueAsString() const override;

  protected:
    ClippingProperty();
    ClippingProperty(const Point3D& origin, const Vector3D& normal);
    ClippingProperty(const ClippingProperty& other) = default;

  private:
    bool IsEqual(const BaseProperty& other) const override;
    // This is the hook behind BaseProperty::AssignProperty, whose result reports whether the types
    // matched.
    bool Assign(const BaseProperty& other) override;
    mitkPropertyInternalClone

    bool m_ClippingEnabled;
    Point3D m_Origin;
    Vector3D m_Normal;
  };
}
