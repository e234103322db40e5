#pragma once
// The readers take paths: each input is written to a file of this process in memory.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

namespace FuzzInput
{
  inline std::string WriteFile(const std::uint8_t* data, size_t size, const char* extension)
  {
    static const std::string path = "/dev/shm/axonel_fuzz_" + std::to_string(::getpid()) + extension;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
  }
} // namespace FuzzInput
