#include "mitkLockedFolder.h"

#include "mitkMarkedFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace mitk
{
  namespace
  {
    const std::string LockSuffix = ".lock";

    std::string FolderMark(const std::string& mark, const std::string& token) { return mark + " " + token + "\n"; }

    // The token of a name that is the prefix, a token and the suffix; "" for other names.
    std::string TokenNamed(const std::string& name, const std::string& prefix, const std::string& suffix)
    {
      const std::size_t size = prefix.size() + 16 + suffix.size();
      if (name.size() != size || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(size - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
      const std::string token = name.substr(prefix.size(), 16);
      return IsToken(token) ? token : std::string();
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
    void RemoveFolderIfAbandoned(const fs::path& lockPath, const fs::path& folder, const std::string& mark)
    {
      const int lock = TakeFreeLock(lockPath);
      if (lock < 0)
        return;
      // Last: while the lock is there, what is left of its folder is known as ours.
      if (HoldsExactly(lock, mark) && RemoveFolderOfEndedProcess(folder))
        unlink(lockPath.c_str());
      close(lock);
    }

    // Whether the open folder may be entered by no more users than the privacy allows; tries
    // to make it 0700 (the umask may have taken bits of the owner's). errno when it may not.
    bool MadePrivate(int folder, LockedFolder::Privacy privacy)
    {
      struct stat status;
      if (fstat(folder, &status) != 0)
        return false;
      if ((status.st_mode & 07777) == 0700 || fchmod(folder, 0700) == 0)
        return true;
      // A file system that refuses to set modes: what it made must do.
      return (status.st_mode & 077) == 0 || privacy == LockedFolder::Privacy::AsTheFileSystemAllows;
    }
  }

  std::error_code LockedFolder::Create(const fs::path& parent, const std::string& prefix, const std::string& mark,
                                       Privacy privacy)
  {
    for (int attempt = 0; attempt < 20; ++attempt)
    {
      if (CreateAs(parent, prefix, mark, RandomToken(), privacy))
        return std::error_code();
      if (errno != EEXIST)
        return std::error_code(errno, std::generic_category());
    }
    return std::error_code(EEXIST, std::generic_category());
  }

  // A folder of the token's name without the lock is not ours, and stays.
  bool LockedFolder::CreateAs(const fs::path& parent, const std::string& prefix, const std::string& mark,
                              const std::string& token, Privacy privacy)
  {
    const fs::path lockPath = parent / (prefix + token + LockSuffix);
    const int lock = CreateMarkedFile(lockPath, FolderMark(mark, token));
    if (lock < 0)
      return false;
    const fs::path folder = parent / (prefix + token);
    // The user's alone from the start: the umask can only take from 0700, and what it took is
    // given back once the folder is open.
    const int folderLock =
      mkdir(folder.c_str(), 0700) == 0 ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    int error = errno;
    // Locked on itself too, so that a sweep of an earlier version never takes it, whatever
    // it holds. Such a sweep before the mark removed any free folder so named: the folder is
    // ours only when it is still there once locked.
    if (folderLock >= 0)
    {
      const bool kept = flock(folderLock, LOCK_EX) == 0 && StillNamed(folder, folderLock);
      if (kept && MadePrivate(folderLock, privacy))
      {
        m_Path = folder;
        m_LockPath = lockPath;
        m_Lock = lock;
        m_FolderLock = folderLock;
        return true;
      }
      error = kept ? errno : EEXIST;
      if (StillNamed(folder, folderLock))
        rmdir(folder.c_str());
      close(folderLock);
    }
    unlink(lockPath.c_str());
    close(lock);
    errno = error;
    return false;
  }

  LockedFolder::~LockedFolder()
  {
    if (m_Path.empty())
      return;
    std::error_code error;
    fs::remove_all(m_Path, error);
    // Last, and only once the folder is gone: while the lock is there, what is left of the
    // folder is known as ours.
    if (!error)
      unlink(m_LockPath.c_str());
    close(m_FolderLock);
    close(m_Lock);
  }

  void LockedFolder::RemoveAbandoned(const fs::path& parent, const std::string& prefix, const std::string& mark,
                                     const std::function<void(const fs::path&, const std::string&)>& unlocked) noexcept
  {
    try
    {
      std::error_code error;
      for (fs::directory_iterator it(parent, fs::directory_options::skip_permission_denied, error), end;
           !error && it != end; it.increment(error))
      {
        const std::string name = it->path().filename().string();
        if (const std::string token = TokenNamed(name, prefix, LockSuffix); !token.empty())
          RemoveFolderIfAbandoned(it->path(), parent / (prefix + token), FolderMark(mark, token));
        else if (const std::string token = TokenNamed(name, prefix, ""); !token.empty() && unlocked)
          unlocked(it->path(), token);
      }
    }
    catch (...)
    {
    }
  }
}
