// Feeds the input to the VFF reader (header, layout options, raw pixels, geometry).
#include "FuzzOrvekIOReader.h"

#include "VFFLoader/OrvekVFFReader.h"

#include <usModuleInitialization.h>

US_INITIALIZE_MODULE(FuzzOrvekIO)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzz::ReadWithModuleReader<Orvek::IO::VFFReader>("input.vff", data, size);
  return 0;
}
