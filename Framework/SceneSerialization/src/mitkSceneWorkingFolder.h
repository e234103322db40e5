#pragma once

// The working folders of scene opens and saves, and the sweep that removes those of ended
// processes.

#include <filesystem>

namespace mitk
{
  // A folder "mitk-scene-<token>" under the system's temporary folder, for the files of one
  // open or save, the user's alone (0700) from the moment it exists, whatever the umask. Beside it stands its lock "mitk-scene-<token>.lock", which holds the folder's
  // mark, is held from before the folder exists and is removed after it; the folder is locked
  // on itself too while it lives. Making one first removes the folders that ended processes
  // left. Throws mitk::Exception when no folder can be made.
  class SceneWorkingFolder
  {
  public:
    SceneWorkingFolder();
    ~SceneWorkingFolder();
    SceneWorkingFolder(const SceneWorkingFolder&) = delete;
    SceneWorkingFolder& operator=(const SceneWorkingFolder&) = delete;

    std::filesystem::path path;

  private:
    bool Create(const std::filesystem::path& parent, const std::string& token);

    std::filesystem::path m_LockPath;
    int m_Lock = -1;
    int m_FolderLock = -1;
  };
}
