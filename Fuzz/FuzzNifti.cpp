// Feeds the input to the framework's NIfTI reader (structure check, then ITK); gzip input is
// named .nii.gz.
#include "FuzzReader.h"

#include <mitkIOMimeTypes.h>
#include <mitkItkImageFileReader.h>

#include <itkNiftiImageIOFactory.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  itk::NiftiImageIOFactory::RegisterOneFactory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile plain("input.nii");
  static fuzz::InputFile zipped("input.nii.gz");
  static mitk::ItkImageFileReader reader(mitk::IOMimeTypes::NIFTI_MIMETYPE(), "fuzz");
  const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  fuzz::ReadWith(reader, gzip ? zipped : plain, data, size);
  return 0;
}
