// Feeds the input, as the text of /proc/loadavg, to the work team's reading of its runnable threads.
#include <OrvekWorkTeam.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int runnable = Orvek::Fiber::WorkTeamPace::RunnableThreads(text.c_str());
  if (runnable < -1)
    __builtin_trap();
  return 0;
}
