#pragma once

#include <mitkGenericProperty.h>

#include <nlohmann/json_fwd.hpp>

namespace mitk
{
  // An unsigned 64-bit integer property.
  class UInt64Property : public GenericProperty<unsigned long long>
  {
  public:
    mitkClassMacro(UInt64Property, GenericProperty<unsigned long long>);
    itkFactorylessNewMacro(Self);
    mitkNewMacro1Param(UInt64Property, unsigned long long);
    mitkCloneMacro(Self);
    using BaseProperty::operator=;

    // A JSON unsigned integer.
    virtual bool ToJSON(nlohmann::json& j) const;
    // Any JSON number; other values throw the JSON library's type error.
    virtual bool FromJSON(const nlohmann::json& j);

  protected:
    UInt64Property() = default;
    UInt64Property(const UInt64Property& other) = default;
    UInt64Property(unsigned long long value) : GenericProperty<unsigned long long>(value) {}

  private:
    itk::LightObject::Pointer InternalClone() const override;
  };
}
