/*
 * Property holding a reference-counted pointer to any ITK object, which keeps that object alive
 * while the property exists; GetValue and GetSmartPointer both return a new smart pointer to it,
 * and SetValue forwards to SetSmartPointer.
 */
#pragma once

#include "mitkBaseProperty.h"

namespace mitk
{
  // Holds a reference to any framework object.
  class SmartPointerProperty : public BaseProperty
  {
  public:
    mitkClassMacro(SmartPointerProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    mitkNewMacro1Param(SmartPointerProperty, itk::Object*);
    mitkCloneMacro(Self);
    using ValueType = itk::Object::Pointer;
    using BaseProperty::operator=;

    itk::Object::Pointer GetSmartPointer() const { return m_SmartPointer; }
    ValueType GetValue() const { return m_SmartPointer; }
    void SetSmartPointer(itk::Object* object);
    void SetValue(const ValueType& value) { SetSmartPointer(value); }
    std::string GetValueAsString() const override;

  protected:
    // Defaults to an empty pointer, which is what the argument-free New produces.
    SmartPointerProperty(itk::Object* object = nullptr) : m_SmartPointer(object) {}
    // The defaulted copy shares the held object with the original instead of duplicating it.
    SmartPointerProperty(const SmartPointerProperty& other) = default;

  private:
    bool IsEqual(const BaseProperty& other) const override;
    bool Assign(const BaseProperty& other) override;
    mitkPropertyInternalClone

    itk::Object::Pointer m_SmartPointer;
  };
}
