// MRtrix reading: header lines, data offset and triplets.
#include "FuzzInput.h"

#include <MRtrixTck.h>
#include <mitkFilteredFiberBundle.h>

#include <mitkLog.h>

// Runs once before fuzzing and turns off console logging, so messages about malformed files do not
// fill the output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  mitk::SetConsoleLogEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  // Each input gets a fresh bundle, and nothing read is checked: the run only has to finish.
  const std::string path = FuzzInput::WriteFile(data, size, ".tck");
  auto bundle = mitk::FilteredFiberBundle::New();
  ReadTckFile(path, bundle);
  return 0;
}
