// Opens the input as a .vff file through the generic open command, with the application's
// file-service modules loaded: the VFF reader (header, checks, raw image reader, geometry).
#include "FuzzOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.vff");
  fuzz::Open(input, data, size);
  return 0;
}
