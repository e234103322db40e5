/*
 * Holds a text property value in which a null char pointer becomes the empty string; IsEqual and
 * Assign compare or copy only the text, and InternalClone copies the whole property.
 */
#include "mitkStringProperty.h"

namespace mitk
{
  StringProperty::StringProperty(const char* value) : m_Value(value ? value : "") {}
  StringProperty::StringProperty(const std::string& value) : m_Value(value) {}

  void StringProperty::SetValue(const char* value)
  {
    const std::string v = value ? value : "";
    if (v != m_Value)
    {
      m_Value = v;
      Modified();
    }
  }

  bool StringProperty::IsEqual(const BaseProperty& other) const
  {
    return m_Value == static_cast<const Self&>(other).m_Value;
  }

  bool StringProperty::Assign(const BaseProperty& other)
  {
    m_Value = static_cast<const Self&>(other).m_Value;
    return true;
  }

  itk::LightObject::Pointer StringProperty::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    // The raw new starts the count at one and the smart pointer adds another, so UnRegister drops
    // the extra and result becomes the sole owner.
    result->UnRegister();
    return result;
  }
}
