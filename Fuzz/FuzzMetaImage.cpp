// Feeds the input to the framework's MetaImage reader (structure check, then ITK).
#include "FuzzReader.h"

#include <mitkIOMimeTypes.h>
#include <mitkItkImageFileReader.h>

#include <itkMetaImageIOFactory.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  itk::MetaImageIOFactory::RegisterOneFactory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.mha");
  static mitk::ItkImageFileReader reader(mitk::IOMimeTypes::METAIMAGE_MIMETYPE(), "fuzz");
  fuzz::ReadWith(reader, input, data, size);
  return 0;
}
