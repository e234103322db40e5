// The process's memory figures from /proc, for benchmarks that report peak memory.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace ProcessMemory
{
  // The value in KiB of a /proc/self/status line such as "VmRSS:"; 0 when it is missing.
  inline long ReadKiB(const char* key)
  {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(key, 0) == 0)
        return std::atol(line.c_str() + std::strlen(key));
    return 0;
  }

  // Starts "VmHWM:" again from the current resident size.
  inline void ResetPeak()
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
  }
}
