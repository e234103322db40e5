#include "mitkSceneWorkingFolder.h"

#include "mitkException.h"
#include "mitkSceneSaveFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace fs = std::filesystem;

namespace mitk
{
  namespace
  {
    // "mitk-scene-" and a token name a working folder, and with ".lock" after them its lock,
    // which holds the folder's mark: a folder whose lock holds its mark and is free is an
    // ended process's. Earlier versions kept the mark inside the folder, in
    // ".mitk-scene-folder", and locked only the folder itself.
    const std::string WorkingFolderPrefix = "mitk-scene-";
    const std::string WorkingFolderLockSuffix = ".lock";
    const char* const InnerMarkName = ".mitk-scene-folder";

    std::string WorkingFolderMark(const std::string& token) { return "mitk scene working folder " + token + "\n"; }

    // The token of a name that is the prefix, a token and the suffix; "" for other names.
    std::string TokenNamed(const std::string& name, const std::string& suffix)
    {
      const std::size_t size = WorkingFolderPrefix.size() + 16 + suffix.size();
      if (name.size() != size || name.compare(0, WorkingFolderPrefix.size(), WorkingFolderPrefix) != 0 ||
          name.compare(size - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
      const std::string token = name.substr(WorkingFolderPrefix.size(), 16);
      return IsToken(token) ? token : std::string();
    }

    // The folder opened for its lock (-1 when it cannot be opened, or is a link).
    int OpenWorkingFolder(const fs::path& folder)
    {
      return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

    // Whether the open folder holds the mark of its token as earlier versions wrote it: a
    // regular file of this user.
    bool HoldsInnerMark(int folder, const std::string& token)
    {
      // Not blocking: a pipe of that name is no mark, and opening it must not wait.
      const int mark = openat(folder, InnerMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (mark < 0)
        return false;
      struct stat status;
      const bool held =
        fstat(mark, &status) == 0 && IsOwnRegularFile(status) && HoldsExactly(mark, WorkingFolderMark(token));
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

    // Removes the folder with everything in it, when it is a folder of this user that no one
    // holds. True when no such folder is left: removed, never there, or not ours.
    bool RemoveFolderOfEndedProcess(const fs::path& folder)
    {
      struct stat status;
      if (lstat(folder.c_str(), &status) != 0)
        return errno == ENOENT;
      if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid())
        return true;
      const int lock = TakeFreeLock(folder, true);
      if (lock < 0)
        return false;
      std::error_code error;
      fs::remove_all(folder, error);
      close(lock);
      return !error;
    }

    // When the lock is a file of this user holding the mark of its token that no one holds,
    // its process ended: its folder goes, then the lock.
    void RemoveFolderIfAbandoned(const fs::path& lockPath, const fs::path& folder, const std::string& token)
    {
      const int lock = TakeFreeLock(lockPath);
      if (lock < 0)
        return;
      // Last: while the lock is there, what is left of its folder is known as ours.
      if (HoldsExactly(lock, WorkingFolderMark(token)) && RemoveFolderOfEndedProcess(folder))
        unlink(lockPath.c_str());
      close(lock);
    }

    // Removes the working folders of this user that ended processes left, with their locks.
    void RemoveAbandonedWorkingFolders(const fs::path& parent)
    {
      std::error_code error;
      for (fs::directory_iterator it(parent, fs::directory_options::skip_permission_denied, error), end;
           !error && it != end; it.increment(error))
      {
        const std::string name = it->path().filename().string();
        if (const std::string token = TokenNamed(name, WorkingFolderLockSuffix); !token.empty())
          RemoveFolderIfAbandoned(it->path(), parent / (WorkingFolderPrefix + token), token);
        else if (const std::string token = TokenNamed(name, ""); !token.empty())
          RemoveIfAbandonedEarlierFolder(it->path(), token);
      }
    }
  }

  SceneWorkingFolder::SceneWorkingFolder()
  {
    std::error_code error;
    const fs::path parent = fs::temp_directory_path(error);
    if (error)
      throw Exception(__FILE__, __LINE__, "Could not create a temporary folder for the scene: " + error.message());
    RemoveAbandonedWorkingFolders(parent);
    for (int attempt = 0; attempt < 20; ++attempt)
      if (Create(parent, RandomToken()))
        return;
    throw Exception(__FILE__, __LINE__,
                    "Could not create a temporary folder for the scene in \"" + parent.string() + "\"");
  }

  // Makes the lock of the token and then its folder, and locks the folder too; false, leaving
  // nothing, when either name is taken or either cannot be made. A folder of the token's name
  // without the lock is not ours, and stays.
  bool SceneWorkingFolder::Create(const fs::path& parent, const std::string& token)
  {
    const fs::path lockPath = parent / (WorkingFolderPrefix + token + WorkingFolderLockSuffix);
    const int lock = CreateMarkedFile(lockPath, WorkingFolderMark(token));
    if (lock < 0)
      return false;
    const fs::path folder = parent / (WorkingFolderPrefix + token);
    // The user's alone from the start: the umask can only take from 0700, and what it took is
    // given back once the folder is open.
    const int folderLock = mkdir(folder.c_str(), 0700) == 0 ? OpenWorkingFolder(folder) : -1;
    // Locked on itself too, so that a sweep of an earlier version never takes it, whatever
    // it holds. Such a sweep before the mark removed any free folder so named: the folder is
    // ours only when it is still there once locked.
    if (folderLock >= 0 && flock(folderLock, LOCK_EX) == 0 && StillNamed(folder, folderLock) &&
        fchmod(folderLock, 0700) == 0)
    {
      path = folder;
      m_LockPath = lockPath;
      m_Lock = lock;
      m_FolderLock = folderLock;
      return true;
    }
    if (folderLock >= 0)
    {
      if (StillNamed(folder, folderLock))
        rmdir(folder.c_str());
      close(folderLock);
    }
    unlink(lockPath.c_str());
    close(lock);
    return false;
  }

  SceneWorkingFolder::~SceneWorkingFolder()
  {
    std::error_code error;
    fs::remove_all(path, error);
    // Last, and only once the folder is gone: while the lock is there, what is left of the
    // folder is known as ours.
    if (!error)
      unlink(m_LockPath.c_str());
    close(m_FolderLock);
    close(m_Lock);
  }
}
