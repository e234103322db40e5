// Opens the input as a .mha file through the generic open command, with the application's
// file-service modules loaded: the MetaImage check, then ITK's MetaIO.
#include "FuzzOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.mha");
  fuzz::Open(input, data, size);
  return 0;
}
