#pragma once

// A folder for the files of one piece of work (a save, an open), which the sweep of a later
// one removes should the process be killed, and only then.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace mitk
{
  // The folder "<prefix><token>" in a parent folder. Beside it stands its lock
  // "<prefix><token>.lock", which holds the folder's mark ("<mark> <token>" and a newline), is
  // held from before the folder exists and is removed after it; the folder is locked on itself
  // too while it lives. The destructor removes the folder with everything in it, then the lock.
  class LockedFolder
  {
  public:
    // Who may enter the folder: the user alone (made 0700 whatever the umask; where the file
    // system refuses to set its mode, it must be so already), or, where the file system makes
    // it wider and refuses to narrow it, as wide as that.
    enum class Privacy
    {
      UserAlone,
      AsTheFileSystemAllows
    };

    LockedFolder() = default;
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    // Makes the folder and its lock in the parent under a new token; the error when none can
    // be made (EEXIST only when every token drawn was taken; EPERM when the folder cannot be
    // given the privacy asked for). Names taken by the user's files or folders are passed over.
    std::error_code Create(const std::filesystem::path& parent, const std::string& prefix, const std::string& mark,
                           Privacy privacy);

    // The folder; empty before a successful Create.
    const std::filesystem::path& Path() const { return m_Path; }

    // Removes from the parent what ended processes left: for each lock "<prefix><token>.lock"
    // of this user holding exactly its token's mark that no one holds, the folder of its token
    // (a folder of this user, not a link, that no one holds) with everything in it, then the
    // lock. A folder so named without such a lock stays. `unlocked`, when given, is called
    // with each other entry named "<prefix><token>" and its token. Housekeeping: failures are
    // passed over.
    static void RemoveAbandoned(
      const std::filesystem::path& parent, const std::string& prefix, const std::string& mark,
      const std::function<void(const std::filesystem::path&, const std::string&)>& unlocked = {}) noexcept;

  private:
    // False, leaving nothing, when either name is taken or either cannot be made; errno set.
    bool CreateAs(const std::filesystem::path& parent, const std::string& prefix, const std::string& mark,
                  const std::string& token, Privacy privacy);

    std::filesystem::path m_Path;
    std::filesystem::path m_LockPath;
    int m_Lock = -1;
    int m_FolderLock = -1;
  };
}
