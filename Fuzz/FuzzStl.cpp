// Feeds the input to the framework's STL surface reader (structure check, then VTK).
#include "FuzzReader.h"

#include <mitkIOMimeTypes.h>
#include <mitkSurfaceFileReader.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.stl");
  static mitk::SurfaceFileReader reader(mitk::IOMimeTypes::STEREOLITHOGRAPHY_MIMETYPE(), "fuzz");
  fuzz::ReadWith(reader, input, data, size);
  return 0;
}
