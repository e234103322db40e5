// Feeds the input to the framework's VTK XML surface reader (structure check, then VTK).
#include "FuzzReader.h"

#include <mitkIOMimeTypes.h>
#include <mitkSurfaceFileReader.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.vtp");
  static mitk::SurfaceFileReader reader(mitk::IOMimeTypes::VTK_POLYDATA_MIMETYPE(), "fuzz");
  fuzz::ReadWith(reader, input, data, size);
  return 0;
}
