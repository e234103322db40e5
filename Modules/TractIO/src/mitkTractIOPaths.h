#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace mitk
{
  // The last extension of the path with its dot, lower-cased ("" when there is none).
  inline std::string LowerCaseExtension(const std::string& path)
  {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
  }

  inline std::string FileNamePart(const std::string& path)
  {
    return std::filesystem::path(path).filename().string();
  }
}
