/*
 * Serializes surface data by passing it to SaveInWorkingDirectory with the name "Surface" and
 * extension ".vtp".
 */
#include "mitkSurfaceSerializer.h"

#include "mitkSurface.h"
#include "mitkSerializerMacros.h"

MITK_REGISTER_SERIALIZER(SurfaceSerializer)

namespace mitk
{
  std::string SurfaceSerializer::Serialize()
  {
    return SaveInWorkingDirectory(dynamic_cast<const Surface*>(GetData()), "Surface", ".vtp");
  }
}
