#pragma once

#include <string>

namespace mitk
{
  // Interaction description files (state machines and event configurations) by module name.
  // Libraries register the files they ship; a name that is an existing file path is read
  // from disk instead.
  class InteractionResources
  {
  public:
    static void Register(const std::string& moduleName, const std::string& fileName, const std::string& content);
    // Content of the file, or false when neither the module nor the disk has it.
    static bool Find(const std::string& moduleName, const std::string& fileName, std::string& content);
  };
}
