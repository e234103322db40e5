#pragma once

#include <mitkGenericProperty.h>

#include <nlohmann/json_fwd.hpp>

namespace mitk
{
  // A signed 64-bit integer property.
  class Int64Property : public GenericProperty<long long>
  {
  public:
    mitkClassMacro(Int64Property, GenericProperty<long long>);
    itkFactorylessNewMacro(Self);
    mitkNewMacro1Param(Int64Property, long long);
    mitkCloneMacro(Self);
    using BaseProperty::operator=;

    // A JSON integer.
    virtual bool ToJSON(nlohmann::json& j) const;
    // Any JSON number; other values throw the JSON library's type error.
    virtual bool FromJSON(const nlohmann::json& j);

  protected:
    Int64Property() = default;
    Int64Property(const Int64Property& other) = default;
    Int64Property(long long value) : GenericProperty<long long>(value) {}

  private:
    itk::LightObject::Pointer InternalClone() const override;
  };
}
