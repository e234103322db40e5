#pragma once

// Writes each fuzz input to a file of its own folder, so that readers that take a path can be
// fed; the folder belongs to the process and is removed when it ends.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz
{
  class InputFile
  {
  public:
    explicit InputFile(const std::string& name)
    {
      char folder[] = "/tmp/axonel-fuzz-XXXXXX";
      if (!mkdtemp(folder))
        std::abort();
      m_Folder = folder;
      m_Path = m_Folder + "/" + name;
    }
    ~InputFile()
    {
      std::error_code error;
      std::filesystem::remove_all(m_Folder, error);
    }

    const std::string& Write(const std::uint8_t* data, std::size_t size)
    {
      std::FILE* file = std::fopen(m_Path.c_str(), "wb");
      if (!file)
        std::abort();
      if (size > 0)
        std::fwrite(data, 1, size, file);
      std::fclose(file);
      return m_Path;
    }

    const std::string& Folder() const { return m_Folder; }

  private:
    std::string m_Folder;
    std::string m_Path;
  };
}
