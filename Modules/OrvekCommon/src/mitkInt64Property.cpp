/*
 * Converts the property's signed 64-bit value to and from a JSON integer, rejects non-number JSON
 * through JsonNumber, and clones by copy-constructing a new instance and releasing the extra
 * reference that the smart pointer adds.
 */
#include "mitkInt64Property.h"

#include "mitkJsonNumber.h"

namespace mitk
{
  bool Int64Property::ToJSON(nlohmann::json& j) const
  {
    j = static_cast<nlohmann::json::number_integer_t>(GetValue());
    return true;
  }

  bool Int64Property::FromJSON(const nlohmann::json& j)
  {
    SetValue(JsonNumber<long long>(j));
    return true;
  }

  itk::LightObject::Pointer Int64Property::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }
}
