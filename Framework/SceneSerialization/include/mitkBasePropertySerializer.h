#pragma once

#include "mitkBaseProperty.h"
#include "mitkCommon.h"

namespace tinyxml2
{
  class XMLDocument;
  class XMLElement;
}

namespace mitk
{
  // Turns one property into an XML element of a scene file and back. The scene writer finds
  // the serializer of a property through the image toolkit's object factories under the
  // property's class name followed by "Serializer" (see MITK_REGISTER_SERIALIZER).
  class BasePropertySerializer : public itk::Object
  {
  public:
    mitkClassMacroItkParent(BasePropertySerializer, itk::Object);

    void SetProperty(const BaseProperty* property) { m_Property = property; }
    const BaseProperty* GetProperty() const { return m_Property; }

    // A new element of the document (not yet inserted) for the held property, or null when
    // this serializer cannot write it. The base writes nothing.
    virtual tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document);
    // A new property from the element, or null. May throw on malformed values; the scene
    // reader then skips the property. The base reads nothing.
    virtual BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element);

  protected:
    BasePropertySerializer() = default;
    ~BasePropertySerializer() override = default;

  private:
    BaseProperty::ConstPointer m_Property;
  };
}
