/*
 * Equality and assignment for properties: both require the exact same dynamic type and then defer
 * to the subclass's IsEqual and Assign.
 */
#include "mitkBaseProperty.h"

#include <typeinfo>

namespace mitk
{
  const std::string BaseProperty::VALUE_CANNOT_BE_CONVERTED_TO_STRING = "n/a";

  std::string BaseProperty::GetValueAsString() const { return VALUE_CANNOT_BE_CONVERTED_TO_STRING; }

  bool BaseProperty::operator==(const BaseProperty& property) const
  {
    return typeid(*this) == typeid(property) && IsEqual(property);
  }

  bool BaseProperty::AssignProperty(const BaseProperty& property)
  {
    if (this == &property)
      return true;
    // A different type returns false and changes nothing.
    if (typeid(*this) != typeid(property))
      return false;
    // Assigning an equal value keeps the modified time.
    if (!IsEqual(property))
    {
      Assign(property);
      Modified();
    }
    return true;
  }

  BaseProperty& BaseProperty::operator=(const BaseProperty& property)
  {
    AssignProperty(property);
    return *this;
  }
}
