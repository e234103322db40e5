// Opens the input as a .nii file (.nii.gz for gzip input) through the generic open command,
// with the application's file-service modules loaded: the NIfTI check and ITK's reader, and
// the RGB NIfTI reader's confidence and read.
#include "FuzzOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile plain("input.nii");
  static fuzz::InputFile zipped("input.nii.gz");
  const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  fuzz::Open(gzip ? zipped : plain, data, size);
  return 0;
}
