// Feeds the input to the selection-object document reader, then uses the object as the
// application does (inside test, volume, world-to-index conversion).
#include "BoundingObject/OrvekBoundingObjectReader.h"

#include <mitkBoundingObject.h>

#include <usModuleInitialization.h>

#include <tinyxml2.h>

#include <cstdint>
#include <exception>

US_INITIALIZE_MODULE(FuzzOrvekIO)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
    return 0;
  try
  {
    for (const auto& data : Orvek::IO::BoundingObjectReader::ReadDocument(document))
    {
      auto* object = dynamic_cast<mitk::BoundingObject*>(data.GetPointer());
      if (!object)
        std::abort();
      mitk::Point3D point = object->GetGeometry(0)->GetOrigin();
      mitk::Point3D index;
      object->GetGeometry(0)->WorldToIndex(point, index);
      object->IsInside(point);
      object->GetVolume();
    }
  }
  catch (const std::exception&)
  {
  }
  return 0;
}
