// Feeds the input to the node-group placeholder reader, which must accept anything.
#include "FuzzOrvekIOReader.h"

#include "DataNodeGroup/OrvekDataNodeGroupReader.h"

#include <usModuleInitialization.h>

US_INITIALIZE_MODULE(FuzzOrvekIO)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzz::ReadWithModuleReader<Orvek::IO::DataNodeGroupReader>("input.dng", data, size);
  return 0;
}
