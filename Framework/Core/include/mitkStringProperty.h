/*
 * Property holding a text value in a std::string; the char pointer that GetValue hands out is
 * c_str() of that member, valid only until the next SetValue or the property's destruction.
 */
#pragma once

#include "mitkBaseProperty.h"

namespace mitk
{
  class StringProperty : public BaseProperty
  {
  public:
    mitkClassMacro(StringProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    mitkNewMacro1Param(StringProperty, const char*);
    mitkNewMacro1Param(StringProperty, const std::string&);
    mitkCloneMacro(Self);
    using ValueType = std::string;
    using BaseProperty::operator=;

    const char* GetValue() const { return m_Value.c_str(); }
    void SetValue(const char* value);
    /* Both setters go through the const char* overload, so they share its handling. */
    void SetValue(const std::string& value) { SetValue(value.c_str()); }
    std::string GetValueAsString() const override { return m_Value; }

  protected:
    StringProperty(const char* value = nullptr);
    StringProperty(const std::string& value);
    StringProperty(const StringProperty& other) = default;

  private:
    bool IsEqual(const BaseProperty& other) const override;
    bool Assign(const BaseProperty& other) override;
    itk::LightObject::Pointer InternalClone() const override;

    std::string m_Value;
  };
}
