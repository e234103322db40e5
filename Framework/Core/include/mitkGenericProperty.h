/*
 * Wraps one value of type T as a framework property, so a value type gets property behaviour
 * (change notification, comparison, assignment, cloning and a text form) without new code. T needs
 * a default constructor, operator== and stream output. The base class reaches the value through
 * the private IsEqual, Assign and InternalClone overrides. mitkDeclareGenericProperty stamps out a
 * named subclass for one value type.
 */
#pragma once

#include "mitkBaseProperty.h"

#include <sstream>

namespace mitk
{
  // A property holding one value of type T.
  template <typename T>
  class GenericProperty : public BaseProperty
  {
  public:
    mitkClassMacro(GenericProperty, BaseProperty);
    mitkCloneMacro(Self);
    using ValueType = T;

    virtual void SetValue(T value)
    {
      // Written as !(==) so T needs only operator==. Modified is called only on a real change, so
      // setting the same value again doesn't bump the modification time or notify observers.
      if (!(m_Value == value))
      {
        m_Value = value;
        Modified();
      }
    }
    virtual T GetValue() const { return m_Value; }

    std::string GetValueAsString() const override
    {
      // Uses T's stream output, so the text is exactly what operator<< prints; a T without
      // operator<< fails to compile here, even if this method is never called.
      std::ostringstream ss;
      ss << m_Value;
      return ss.str();
    }

    using BaseProperty::operator=;

  protected:
    // m_Value() value-initializes, so arithmetic T starts at 0 and pointers at null rather than
    // indeterminate.
    GenericProperty() : m_Value() {}
    GenericProperty(T value) : m_Value(value) {}
    GenericProperty(const GenericProperty& other) : BaseProperty(other), m_Value(other.m_Value) {}

    T m_Value;

  private:
    bool IsEqual(const BaseProperty& other) const override
    {
      // Assumes other is of this exact type; the static_cast does no check, so callers must
      // compare only properties of the same class.
      return m_Value == static_cast<const Self&>(other).m_Value;
    }
    bool Assign(const BaseProperty& other) override
    {
      m_Value = static_cast<const Self&>(other).m_Value;
      // Always reports success, since assigning a T cannot be refused.
      return true;
    }
    itk::LightObject::Pointer InternalClone() const override
    {
      itk::LightObject::Pointer result(new Self(*this));
      // A new ITK object starts with a reference count of 1 and the smart pointer adds another, so
      // UnRegister drops it back to 1 and the returned pointer is the sole owner.
      result->UnRegister();
      return result;
    }
  };
}

// Declares a named property class for one value type.
#define mitkDeclareGenericProperty(PropertyName, Type)                                \
  class PropertyName : public mitk::GenericProperty<Type>                             \
  {                                                                                   \
  public:                                                                             \
    mitkClassMacro(PropertyName, mitk::GenericProperty<Type>);                        \
    itkFactorylessNewMacro(Self);                                                     \
    mitkNewMacro1Param(PropertyName, Type);                                           \
    mitkCloneMacro(Self);                                                             \
    using BaseProperty::operator=;                                                    \
                                                                                      \
  protected:                                                                          \
    PropertyName() = default;                                                         \
    PropertyName(const PropertyName& other) = default;                                \
    PropertyName(Type x) : mitk::GenericProperty<Type>(x) {}                          \
                                                                                      \
  private:                                                                            \
    itk::LightObject::Pointer InternalClone() const override                          \
    {                                                                                 \
      itk::LightObject::Pointer result(new Self(*this));                              \
      result->UnRegister();                                                           \
      return result;                                                                  \
    }                                                                                 \
  };
