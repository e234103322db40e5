#include "mitkSceneSaveFiles.h"

#include "mitkException.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace mitk
{
  std::string RandomToken()
  {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::ostringstream ss;
    ss << std::hex << std::setw(16) << std::setfill('0') << generator();
    return ss.str();
  }

  bool IsToken(std::string_view text)
  {
    return text.size() == 16 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  }

  bool StillNamed(const fs::path& path, int file)
  {
    struct stat opened, named;
    return fstat(file, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
  }

  namespace
  {
    // The files of a save beside its target, ".scene-" and a token followed by: ".lock", made
    // first and removed last, which the save holds locked throughout; ".partial", the archive
    // until it is put in place; ".partial." and six letters or digits, libzip's temporary
    // while it writes the archive. The files of a killed save are known by their free lock.
    constexpr std::string_view SavePrefix = ".scene-";
    constexpr std::string_view LockSuffix = ".lock";
    constexpr std::string_view PartialSuffix = ".partial";

    fs::path SaveFile(const fs::path& folder, const std::string& token, std::string_view suffix)
    {
      return folder / (std::string(SavePrefix) + token + std::string(suffix));
    }

    // libzip's temporary is named like mkstemp's: a dot and six letters or digits.
    bool IsTemporarySuffix(std::string_view text)
    {
      return text.size() == 7 && text[0] == '.' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
             });
    }

    struct SaveFileName
    {
      std::string token;
      bool isLock;
    };

    // What a name of a save's file says; nothing for other names.
    std::optional<SaveFileName> ParseSaveFileName(std::string_view name)
    {
      if (name.substr(0, SavePrefix.size()) != SavePrefix)
        return std::nullopt;
      name.remove_prefix(SavePrefix.size());
      const std::string_view token = name.substr(0, 16);
      if (!IsToken(token))
        return std::nullopt;
      const std::string_view rest = name.substr(token.size());
      if (rest == LockSuffix)
        return SaveFileName{std::string(token), true};
      if (rest.substr(0, PartialSuffix.size()) == PartialSuffix &&
          (rest.size() == PartialSuffix.size() || IsTemporarySuffix(rest.substr(PartialSuffix.size()))))
        return SaveFileName{std::string(token), false};
      return std::nullopt;
    }

    bool IsOwnRegularFile(const struct stat& status) { return S_ISREG(status.st_mode) && status.st_uid == geteuid(); }

    // Removes those of the files that are regular files of this user last modified before
    // `modifiedBefore`; links and files of others are left.
    void RemoveOwnFiles(const std::vector<fs::path>& files, time_t modifiedBefore = std::numeric_limits<time_t>::max())
    {
      struct stat status;
      for (const auto& file : files)
        if (lstat(file.c_str(), &status) == 0 && IsOwnRegularFile(status) && status.st_mtime < modifiedBefore)
          unlink(file.c_str());
    }

    // Removes a save's files and then its lock when the lock is a file of this user that no
    // one holds. Links and files of others are left.
    void RemoveIfAbandoned(const fs::path& lockPath, const std::vector<fs::path>& files)
    {
      // Not blocking: a pipe of that name is no lock, and opening it must not wait.
      const int lock = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (lock < 0)
        return;
      struct stat status;
      if (fstat(lock, &status) == 0 && IsOwnRegularFile(status) && flock(lock, LOCK_EX | LOCK_NB) == 0 &&
          StillNamed(lockPath, lock))
      {
        RemoveOwnFiles(files);
        // Last: while the lock file is there, no save can take its token.
        unlink(lockPath.c_str());
      }
      close(lock);
    }

    // Files of a save without a lock file are those of an earlier version killed while it
    // saved: a save writes its archive on and on, so files of this user untouched for an
    // hour are left.
    void RemoveIfStale(const std::vector<fs::path>& files)
    {
      constexpr time_t StaleSeconds = 3600;
      RemoveOwnFiles(files, time(nullptr) - StaleSeconds);
    }

    // Creates the file and locks it; -1 when either fails. A sweep may take the new file for
    // a killed save's lock before it is locked and remove it: it is ours only when it is still
    // there once locked. On a file system that cannot lock, the file stays unlocked: a sweep
    // there cannot lock it either, so it is never taken for a killed save's.
    int CreateLockedFile(const fs::path& file)
    {
      const int lock = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (lock < 0)
        return -1;
      const bool held = flock(lock, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
      if (held && StillNamed(file, lock))
        return lock;
      // A sweep took it first: it removes it, or has.
      const int error = errno;
      close(lock);
      errno = error;
      return -1;
    }
  }

  PartialArchive::PartialArchive(const fs::path& folder, const std::string& filename)
  {
    int error = 0;
    for (int attempt = 0; attempt < 20 && m_Lock < 0; ++attempt)
    {
      const std::string token = RandomToken();
      m_LockPath = SaveFile(folder, token, LockSuffix);
      path = SaveFile(folder, token, PartialSuffix);
      m_Lock = CreateLockedFile(m_LockPath);
      error = errno;
    }
    if (m_Lock < 0)
      throw Exception(__FILE__, __LINE__,
                      "Cannot save the scene \"" + filename + "\": no file can be created in \"" + folder.string() +
                        "\" (" + std::strerror(error) + ")");
  }

  PartialArchive::~PartialArchive()
  {
    std::error_code error;
    fs::remove(path, error);
    unlink(m_LockPath.c_str());
    close(m_Lock);
  }

  void RemoveAbandonedSaveFiles(const fs::path& folder) noexcept
  {
    try
    {
      std::map<std::string, std::vector<fs::path>> files;
      std::set<std::string> locks;
      std::error_code error;
      for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
           !error && it != end; it.increment(error))
      {
        const auto name = ParseSaveFileName(it->path().filename().string());
        if (name && name->isLock)
          locks.insert(name->token);
        else if (name)
          files[name->token].push_back(it->path());
      }
      for (const auto& token : locks)
        RemoveIfAbandoned(SaveFile(folder, token, LockSuffix), files[token]);
      for (const auto& [token, unlocked] : files)
        if (!locks.count(token))
          RemoveIfStale(unlocked);
    }
    catch (...)
    {
    }
  }
}
