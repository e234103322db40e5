#pragma once

#include "mitkBasePropertySerializer.h"

#include <boost/lexical_cast.hpp>
#include <tinyxml2.h>

namespace mitk
{
  // Serializer of a property class T with a value type that streams to text and back:
  // element "Generic" with the attribute "value" holding GetValueAsString(). Reading converts
  // the attribute with boost::lexical_cast (which throws on text that does not convert).
  template <class T>
  class GenericPropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(GenericPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);

    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override
    {
      const auto* property = dynamic_cast<const T*>(this->GetProperty());
      if (!property)
        return nullptr;
      tinyxml2::XMLElement* element = document.NewElement("Generic");
      element->SetAttribute("value", property->GetValueAsString().c_str());
      return element;
    }

    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override
    {
      if (!element)
        return nullptr;
      const char* text = element->Attribute("value");
      if (!text)
        return nullptr;
      return T::New(boost::lexical_cast<typename T::ValueType>(text)).GetPointer();
    }

  protected:
    GenericPropertySerializer() = default;
    ~GenericPropertySerializer() override = default;
  };
}
