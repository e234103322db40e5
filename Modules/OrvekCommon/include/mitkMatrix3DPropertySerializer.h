#pragma once

#include <mitkBasePropertySerializer.h>

namespace mitk
{
  // Scene element "matrix" with the nine attributes M<row><column>, written column by column.
  class Matrix3DPropertySerializer : public BasePropertySerializer
  {
  public:
    mitkClassMacro(Matrix3DPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);

    tinyxml2::XMLElement* Serialize(tinyxml2::XMLDocument& document) override;
    // No property when the element is null or an attribute is missing or not a number.
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement* element) override;

  protected:
    Matrix3DPropertySerializer() = default;
    ~Matrix3DPropertySerializer() override = default;
  };
}
