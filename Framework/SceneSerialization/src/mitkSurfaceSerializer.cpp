#include "mitkSurfaceSerializer.h"

#include "mitkSurface.h"
#include "mitkIOUtil.h"
#include "mitkLog.h"
#include "mitkSerializerMacros.h"

MITK_REGISTER_SERIALIZER(SurfaceSerializer)

namespace mitk
{
  std::string SurfaceSerializer::Serialize()
  {
    const auto* data = dynamic_cast<const Surface*>(GetData());
    if (!data)
    {
      MITK_ERROR << " Object at " << static_cast<const void*>(GetData()) << " is not an mitk::Surface. Cannot serialize as Surface.";
      return std::string();
    }
    const std::string filename = GetUniqueFilenameInWorkingDirectory() + "_" + GetFilenameHint() + ".vtp";
    const std::string fullname = GetWorkingDirectory() + "/" + filename;
    try
    {
      IOUtil::Save(data, fullname);
    }
    catch (const std::exception& e)
    {
      MITK_ERROR << " Error serializing object at " << static_cast<const void*>(data) << " to " << fullname << ": " << e.what();
      return std::string();
    }
    return filename;
  }
}
