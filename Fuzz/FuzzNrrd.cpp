// Opens the input as a .nrrd file through the generic open command, with the application's
// file-service modules loaded: the NRRD check, then ITK's NRRD reader.
#include "FuzzOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.nrrd");
  fuzz::Open(input, data, size);
  return 0;
}
