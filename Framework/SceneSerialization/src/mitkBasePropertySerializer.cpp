/*
 * Default behaviour for property classes without their own serializer: writing and reading both
 * give null.
 */
#include "mitkBasePropertySerializer.h"

namespace mitk
{
  tinyxml2::XMLElement* BasePropertySerializer::Serialize(tinyxml2::XMLDocument&) { return nullptr; }

  BaseProperty::Pointer BasePropertySerializer::Deserialize(const tinyxml2::XMLElement*) { return nullptr; }
}
