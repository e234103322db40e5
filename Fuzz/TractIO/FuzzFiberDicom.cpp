// Opens the input as a .dcm file through the generic open command, with the application's
// file-service modules loaded (DCMTK's tractography decoder and our walk of its track sets).
#include "FuzzOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.dcm");
  fuzz::Open(input, data, size);
  return 0;
}
