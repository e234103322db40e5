/*
 * Bool, Int and UInt properties go through text via GenericPropertySerializer, whose reading can
 * throw on values that do not convert. The other serializers write typed attributes: floating
 * values as doubles, three-component values, strings, level windows, lookup tables, clipping
 * planes and enumeration names. Each Serialize first casts the held property to the class it
 * handles and returns null on a mismatch. Each Deserialize returns null on a missing element or a
 * missing or unreadable attribute. No Deserialize checks the element's name, only its attributes.
 */
#pragma once

// Scene serializers of the framework's own property types (registered in the .cpp).

#include "mitkBasePropertySerializer.h"
#include "mitkClippingProperty.h"
#include "mitkColorProperty.h"
#include "mitkEnumerationProperty.h"
#include "mitkGenericPropertySerializer.h"
#include "mitkLevelWindowProperty.h"
#include "mitkLookupTableProperty.h"
#include "mitkProperties.h"
#include "mitkStringProperty.h"
#include "mitkVtkResliceInterpolationProperty.h"

#include <tinyxml2.h>

namespace mitk
{
  using BoolPropertySerializer = GenericPropertySerializer<BoolProperty>;
  using IntPropertySerializer = GenericPropertySerializer<IntProperty>;
  using UIntPropertySerializer = GenericPropertySerializer<UIntProperty>;

  // Floating-point values with all their digits: element "Generic", attribute "value".
  template <class T>
  class FloatingPropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(FloatingPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override
    {
      // A property of another class gives null, so a DoubleProperty is never written by the float
      // instantiation.
      const auto* property = dynamic_cast<const T*>(GetProperty());
      if (!property)
        return nullptr;
      auto* element = document.NewElement("Generic");
      // A float is widened to double before writing, so one attribute type serves both
      // instantiations.
      element->SetAttribute("value", static_cast<double>(property->GetValue()));
      return element;
    }
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override
    {
      double value = 0;
      if (!element || element->QueryDoubleAttribute("value", &value) != tinyxml2::XML_SUCCESS)
        return nullptr;
      // For FloatProperty the double read back is narrowed to float; a value that was written from
      // a float converts back to that float.
      return T::New(static_cast<typename T::ValueType>(value)).GetPointer();
    }
  };
  using FloatPropertySerializer = FloatingPropertySerializer<FloatProperty>;
  using DoublePropertySerializer = FloatingPropertySerializer<DoubleProperty>;

  // Three numbers x, y, z (colours r, g, b).
  template <class T>
  class TriplePropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(TriplePropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override
    {
      const auto* property = dynamic_cast<const T*>(GetProperty());
      if (!property)
        return nullptr;
      // The value is copied once, and its three components are written under the names Names()
      // gives.
      const auto value = property->GetValue();
      // Point3dProperty shares the tag "vector" with Vector3DProperty; only ColorProperty uses
      // "color".
      auto* element = document.NewElement(Tag());
      for (int i = 0; i < 3; ++i)
        element->SetAttribute(Names()[i], static_cast<double>(value[i]));
      return element;
    }
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override
    {
      if (!element)
        return nullptr;
      // The value starts default-constructed. All three components are filled before it is used;
      // otherwise the method returns null first.
      typename T::ValueType value;
      for (int i = 0; i < 3; ++i)
      {
        double v = 0;
        if (element->QueryDoubleAttribute(Names()[i], &v) != tinyxml2::XML_SUCCESS)
          return nullptr;
        // Each component is cast to the value's own component type, such as float for colours.
        value[i] = static_cast<typename T::ValueType::ValueType>(v);
      }
      auto property = T::New();
      property->SetValue(value);
      return property.GetPointer();
    }

  private:
    // Both choices are fixed at compile time per instantiation. Colours use r, g and b; every
    // other T uses x, y and z.
    static const char* Tag() { return std::is_same_v<T, ColorProperty> ? "color" : "vector"; }
    static const char* const* Names()
    {
      static const char* const rgb[3] = {"r", "g", "b"};
      static const char* const xyz[3] = {"x", "y", "z"};
      return std::is_same_v<T, ColorProperty> ? rgb : xyz;
    }
  };
  using ColorPropertySerializer = TriplePropertySerializer<ColorProperty>;
  using Vector3DPropertySerializer = TriplePropertySerializer<Vector3DProperty>;
  using Point3dPropertySerializer = TriplePropertySerializer<Point3dProperty>;

  class StringPropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(StringPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override;
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override;
  };

  class LevelWindowPropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(LevelWindowPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override;
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override;
  };

  // A lookup table: its type name, table range and RGBA entries (bytes), so that a table whose
  // entries were changed comes back as it was.
  class LookupTablePropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(LookupTablePropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override;
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override;
  };

  // A clipping plane: element "clipping" with the attribute "enabled" and the elements "origin"
  // and "normal", each with the attributes x, y and z.
  class ClippingPropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(ClippingPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override;
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override;
  };

  // Enumerations by value name, read back into a new property of class T.
  template <class T>
  class EnumPropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(EnumPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override
    {
      // The cast targets EnumerationProperty rather than T, so any enumeration property is written
      // by its current value name.
      const auto* property = dynamic_cast<const EnumerationProperty*>(GetProperty());
      if (!property)
        return nullptr;
      auto* element = document.NewElement("enum");
      element->SetAttribute("value", property->GetValueAsString().c_str());
      return element;
    }
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override
    {
      // A missing attribute or a missing element gives null.
      const char* name = element ? element->Attribute("value") : nullptr;
      if (!name)
        return nullptr;
      auto property = T::New();
      // SetValue by name reports false for a name that T does not define, and the element is then
      // rejected.
      if (!property->SetValue(std::string(name)))
        return nullptr;
      return property.GetPointer();
    }
  };
  using VtkResliceInterpolationPropertySerializer = EnumPropertySerializer<VtkResliceInterpolationProperty>;
}
