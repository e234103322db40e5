// Feeds the input to the framework's NRRD reader (structure check, then ITK).
#include "FuzzReader.h"

#include <mitkIOMimeTypes.h>
#include <mitkItkImageFileReader.h>

#include <itkNrrdImageIOFactory.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  itk::NrrdImageIOFactory::RegisterOneFactory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.nrrd");
  static mitk::ItkImageFileReader reader(mitk::IOMimeTypes::NRRD_MIMETYPE(), "fuzz");
  fuzz::ReadWith(reader, input, data, size);
  return 0;
}
