/*
 * Registers a serializer that saves its data, cast to an image, into the working directory as an
 * .nrrd file.
 */
#include "mitkImageSerializer.h"

#include "mitkImage.h"
#include "mitkSerializerMacros.h"

MITK_REGISTER_SERIALIZER(ImageSerializer)

namespace mitk
{
  std::string ImageSerializer::Serialize()
  {
    return SaveInWorkingDirectory(dynamic_cast<const Image*>(GetData()), "Image", ".nrrd");
  }
}
