// Feeds the input to the MRtrix reader through its public entry point.
#include "FuzzInput.h"

#include <MRtrixTck.h>
#include <mitkFilteredFiberBundle.h>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.tck");
  const std::string& path = input.Write(data, size);
  try
  {
    auto bundle = mitk::FilteredFiberBundle::New();
    ReadTck(path, bundle);
  }
  catch (const std::exception&)
  {
  }
  return 0;
}
