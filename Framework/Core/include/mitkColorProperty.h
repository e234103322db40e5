/*
 * Declares a BaseProperty that holds a single RGB Color. ValueType, GetValue and SetValue expose
 * the same color under the generic value names. Clone copies the property through
 * mitkPropertyInternalClone and the defaulted copy constructor.
 */
#pragma once

#include "mitkBaseProperty.h"
#include "mitkNumericTypes.h"

namespace mitk
{
  class ColorProperty : public BaseProperty
  {
  public:
    mitkClassMacro(ColorProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    /* There are three New forms, one for each constructor: an array of three floats, a Color, or
       separate red, green and blue values. */
    mitkNewMacro1Param(ColorProperty, const float*);
    mitkNewMacro1Param(ColorProperty, const Color&);
    mitkNewMacro3Param(ColorProperty, float, float, float);
    mitkCloneMacro(Self);
    using ValueType = Color;
    using BaseProperty::operator=;

    const Color& GetColor() const { return m_Color; }
    const Color& GetValue() const { return m_Color; }
    void SetColor(const Color& color);
    void SetColor(float red, float green, float blue);
    /* SetValue forwards to SetColor, so both setters behave the same way. */
    void SetValue(const Color& color) { SetColor(color); }
    std::string GetValueAsString() const override;

  protected:
    ColorProperty();
    ColorProperty(const float color[3]);
    ColorProperty(const Color& color);
    ColorProperty(float red, float green, float blue);
    ColorProperty(const ColorProperty& other) = default;

  private:
    bool IsEqual(const BaseProperty& other) const override;
    bool Assign(const BaseProperty& other) override;
    mitkPropertyInternalClone

    Color m_Color;
  };
}
