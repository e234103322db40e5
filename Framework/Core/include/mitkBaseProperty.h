#pragma once

#include "mitkCommon.h"

#include <string>

namespace mitk
{
  // Base of every typed property. Two properties are equal when they have the same type
  // and value.
  class BaseProperty : public itk::Object
  {
  public:
    mitkClassMacroItkParent(BaseProperty, itk::Object);
    mitkCloneMacro(Self);

    static const std::string VALUE_CANNOT_BE_CONVERTED_TO_STRING;

    virtual std::string GetValueAsString() const;

    // Same dynamic type and value.
    bool operator==(const BaseProperty& property) const;
    bool operator!=(const BaseProperty& property) const { return !(*this == property); }

    // Takes the value of a property of the same type: true when the types match. Fires a
    // ModifiedEvent only when the value changed.
    bool AssignProperty(const BaseProperty& property);
    BaseProperty& operator=(const BaseProperty& property);

  protected:
    BaseProperty() = default;
    BaseProperty(const BaseProperty& other) : itk::Object() { (void)other; }
    ~BaseProperty() override = default;

    virtual bool IsEqual(const BaseProperty& property) const = 0;
    virtual bool Assign(const BaseProperty& property) = 0;
  };
}

// Implements the clone hook of a property class through its copy constructor.
#define mitkPropertyInternalClone                                                     \
  itk::LightObject::Pointer InternalClone() const override                            \
  {                                                                                   \
    itk::LightObject::Pointer result(new Self(*this));                                \
    result->UnRegister();                                                             \
    return result;                                                                    \
  }
