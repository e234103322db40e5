// Feeds the input to the VTK fiber file parser: structure check, VTK's legacy and XML readers,
// then the older XML fiber layout.
#include "FuzzInput.h"

#include <mitkVtkFiberFile.h>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.fib");
  try
  {
    mitk::ReadVtkFiberFile(input.Write(data, size));
  }
  catch (const std::exception&)
  {
  }
  return 0;
}
