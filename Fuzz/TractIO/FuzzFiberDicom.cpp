// Feeds the input to the DICOM tractography parser (DCMTK's decoder and our walk of it).
#include "FuzzInput.h"

#include <mitkDicomFiberFile.h>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static fuzz::InputFile input("input.dcm");
  try
  {
    mitk::ReadDicomFiberFile(input.Write(data, size));
  }
  catch (const std::exception&)
  {
  }
  return 0;
}
