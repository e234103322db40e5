/*
 * Converts the property's unsigned 64-bit value to and from a JSON unsigned number, rejects
 * non-number JSON through JsonNumber, and clones by copy-constructing and releasing the extra
 * reference.
 */
#include "mitkUInt64Property.h"

#include "mitkJsonNumber.h"

namespace mitk
{
  bool UInt64Property::ToJSON(nlohmann::json& j) const
  {
    j = static_cast<nlohmann::json::number_unsigned_t>(GetValue());
    return true;
  }

  bool UInt64Property::FromJSON(const nlohmann::json& j)
  {
    SetValue(JsonNumber<unsigned long long>(j));
    return true;
  }

  itk::LightObject::Pointer UInt64Property::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }
}
