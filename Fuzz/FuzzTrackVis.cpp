// Opens the input as a .trk file through the generic open command, with the application's
// file-service modules loaded: the TrackVis reader (a storage is published).
#include "FuzzOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.trk");
  fuzz::Open(input, data, size);
  return 0;
}
