// Feeds the input to the reader of one value per streamline (colours from a text file): the
// first byte chooses how many values are kept; the counts must agree with what was kept.
#include <StreamlineValuesFile.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  const std::size_t keep = data[0] % 16;
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  std::vector<float> values;
  const std::size_t count = Orvek::Fiber::ReadStreamlineValues(stream, keep, values);
  if (values.size() > keep || values.size() > count || (count <= keep && values.size() != count))
    std::abort();
  return 0;
}
