// Opens the input as a .fib and as a .vtk file through the generic open command, with the
// application's file-service modules loaded: the structure check, VTK's legacy and XML readers
// and the older XML fiber layout of the fiber reader, and for .vtk the surface reader too
// when its confidence wins.
#include "FuzzOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile fib("input.fib");
  static fuzz::InputFile vtk("input.vtk");
  fuzz::Open(fib, data, size);
  fuzz::Open(vtk, data, size);
  return 0;
}
