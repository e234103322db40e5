#include "mitkImageSerializer.h"

#include "mitkImage.h"
#include "mitkIOUtil.h"
#include "mitkLog.h"
#include "mitkSerializerMacros.h"

MITK_REGISTER_SERIALIZER(ImageSerializer)

namespace mitk
{
  std::string ImageSerializer::Serialize()
  {
    const auto* data = dynamic_cast<const Image*>(GetData());
    if (!data)
    {
      MITK_ERROR << " Object at " << static_cast<const void*>(GetData()) << " is not an mitk::Image. Cannot serialize as Image.";
      return std::string();
    }
    const std::string filename = GetUniqueFilenameInWorkingDirectory() + "_" + GetFilenameHint() + ".nrrd";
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
