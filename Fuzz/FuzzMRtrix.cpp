// Opens the input as a .tck file through the generic open command, with the application's
// file-service modules loaded: the MRtrix reader.
#include "FuzzOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.tck");
  fuzz::Open(input, data, size);
  return 0;
}
