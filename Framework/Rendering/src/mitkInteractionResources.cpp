/*
 * Looks up interaction resource text by module and file name. It checks a process-wide table that
 * Register fills and a mutex guards, then falls back to reading fileName from disk.
 */
#include "mitkInteractionResources.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

namespace
{
  using Key = std::pair<std::string, std::string>;

  std::map<Key, std::string>& Table()
  {
    static std::map<Key, std::string> table;
    return table;
  }

  std::mutex& TableMutex()
  {
    static std::mutex m;
    return m;
  }
}

void mitk::InteractionResources::Register(const std::string& moduleName, const std::string& fileName,
                                          const std::string& content)
{
  std::lock_guard<std::mutex> lock(TableMutex());
  // Registering the same pair again replaces the earlier content.
  Table()[{moduleName, fileName}] = content;
}

bool mitk::InteractionResources::Find(const std::string& moduleName, const std::string& fileName, std::string& content)
{
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto it = Table().find({moduleName, fileName});
    if (it != Table().end())
    {
      content = it->second;
      return true;
    }
  }
  // The disk read happens after the lock is released. On a table miss the module name plays no
  // part, and fileName is opened as a plain path.
  std::ifstream file(fileName, std::ios::binary);
  if (!file)
    return false;
  std::ostringstream buffer;
  buffer << file.rdbuf();
  content = buffer.str();
  return true;
}
