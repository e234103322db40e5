#include "mitkSceneWorkingFolder.h"

#include "mitkException.h"
#include "mitkMarkedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace fs = std::filesystem;

namespace mitk
{
  namespace
  {
    // "mitk-scene-" and a token name a working folder, and with ".lock" after them its lock,
    // which holds the folder's mark. Earlier versions kept the mark inside the folder, in
    // ".mitk-scene-folder", and locked only the folder itself.
    const std::string WorkingFolderPrefix = "mitk-scene-";
    const std::string WorkingFolderMark = "mitk scene working folder";
    const char* const InnerMarkName = ".mitk-scene-folder";

    // Whether the open folder holds the mark of its token as earlier versions wrote it: a
    // regular file of this user.
    bool HoldsInnerMark(int folder, const std::string& token)
    {
      // Not blocking: a pipe of that name is no mark, and opening it must not wait.
      const int mark = openat(folder, InnerMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (mark < 0)
        return false;
      struct stat status;
      const bool held = fstat(mark, &status) == 0 && IsOwnRegularFile(status) &&
                        HoldsExactly(mark, WorkingFolderMark + " " + token + "\n");
      close(mark);
      return held;
    }

    // Removes the folder of an earlier version when it holds its mark and its lock is free.
    void RemoveIfAbandonedEarlierFolder(const fs::path& folder, const std::string& token)
    {
      const int lock = TakeFreeLock(folder, true);
      if (lock < 0)
        return;
      if (HoldsInnerMark(lock, token))
      {
        std::error_code error;
        fs::remove_all(folder, error);
      }
      close(lock);
    }
  }

  SceneWorkingFolder::SceneWorkingFolder()
  {
    std::error_code error;
    const fs::path parent = fs::temp_directory_path(error);
    if (error)
      throw Exception(__FILE__, __LINE__, "Could not create a temporary folder for the scene: " + error.message());
    LockedFolder::RemoveAbandoned(parent, WorkingFolderPrefix, WorkingFolderMark, RemoveIfAbandonedEarlierFolder);
    error = m_Folder.Create(parent, WorkingFolderPrefix, WorkingFolderMark, LockedFolder::Privacy::UserAlone);
    if (error == std::errc::operation_not_permitted)
      throw Exception(__FILE__, __LINE__,
                      "Could not create a temporary folder for the scene in \"" + parent.string() +
                        "\": its folders cannot be made the user's alone (" + error.message() + ")");
    if (error)
      throw Exception(__FILE__, __LINE__,
                      "Could not create a temporary folder for the scene in \"" + parent.string() + "\" (" +
                        error.message() + ")");
  }
}
