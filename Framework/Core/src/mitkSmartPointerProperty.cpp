/*
 * Holds one itk::Object smart pointer as a property value: comparison and assignment go by pointer
 * identity, and the string form gives the object's class name or "nullptr".
 */
#include "mitkSmartPointerProperty.h"

namespace mitk
{
  void SmartPointerProperty::SetSmartPointer(itk::Object* object)
  {
    // Setting the object already held skips Modified(), so no change is reported.
    if (m_SmartPointer.GetPointer() != object)
    {
      m_SmartPointer = object;
      Modified();
    }
  }

  std::string SmartPointerProperty::GetValueAsString() const
  {
    return m_SmartPointer ? std::string(m_SmartPointer->GetNameOfClass()) : std::string("nullptr");
  }

  bool SmartPointerProperty::IsEqual(const BaseProperty& other) const
  {
    return m_SmartPointer == static_cast<const Self&>(other).m_SmartPointer;
  }

  bool SmartPointerProperty::Assign(const BaseProperty& other)
  {
    m_SmartPointer = static_cast<const Self&>(other).m_SmartPointer;
    return true;
  }
}
