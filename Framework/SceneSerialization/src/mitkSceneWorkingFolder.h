#pragma once

// The working folders of scene opens and saves, and the sweep that removes those of ended
// processes.

#include "mitkLockedFolder.h"

#include <filesystem>

namespace mitk
{
  // A folder "mitk-scene-<token>" under the system's temporary folder for the files of one
  // open or save, the user's alone (0700) from the moment it exists, whatever the umask (a
  // LockedFolder, beside its lock "mitk-scene-<token>.lock"). Making one first removes the
  // folders that ended processes left. Throws mitk::Exception when no folder can be made.
  class SceneWorkingFolder
  {
  public:
    SceneWorkingFolder();

    const std::filesystem::path& Path() const { return m_Folder.Path(); }

  private:
    LockedFolder m_Folder;
  };
}
