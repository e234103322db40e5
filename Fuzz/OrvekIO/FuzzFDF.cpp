// Feeds the input to the FDF reader (header, layout options, raw pixels, geometry).
#include "FuzzOrvekIOReader.h"

#include "FDFLoader/OrvekFDFReader.h"

#include <usModuleInitialization.h>

US_INITIALIZE_MODULE(FuzzOrvekIO)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzz::ReadWithModuleReader<Orvek::IO::FDFReader>("input.fdf", data, size);
  return 0;
}
