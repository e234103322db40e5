#include "mitkSceneSaveFiles.h"

#include "mitkException.h"
#include "mitkFileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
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
    // first and removed last, which the save holds locked throughout and marks as its own;
    // ".partial", the archive until it is put in place; ".partial." and six letters or digits,
    // libzip's temporary while it writes the archive. The files of a killed save are known by
    // their marked lock that no one holds.
    constexpr std::string_view SavePrefix = ".scene-";
    constexpr std::string_view LockSuffix = ".lock";
    constexpr std::string_view PartialSuffix = ".partial";

    // What a save writes into its lock before its archive exists: a file the user gave such a
    // name holds something else, and stays with the files of its token.
    std::string LockMark(const std::string& token) { return "mitk scene save lock " + token + "\n"; }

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

    // Removes those of the files that are regular files of this user; links and files of
    // others are left.
    void RemoveOwnFiles(const std::vector<fs::path>& files)
    {
      struct stat status;
      for (const auto& file : files)
        if (lstat(file.c_str(), &status) == 0 && IsOwnRegularFile(status))
          unlink(file.c_str());
    }

    // Reads up to `size` bytes from the offset; fewer only at the end of the file or on an
    // error. The count read.
    std::size_t ReadAt(int file, char* data, std::size_t size, off_t offset)
    {
      std::size_t done = 0;
      while (done < size)
      {
        const ssize_t got = pread(file, data + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
          continue;
        if (got <= 0)
          break;
        done += static_cast<std::size_t>(got);
      }
      return done;
    }

    // Whether the file is an archive libzip left unfinished: it starts with an entry's header
    // and has no end of central directory, which a whole archive has within its last 22 bytes
    // and a comment of at most 65,535.
    bool IsUnfinishedArchive(int file, off_t size)
    {
      constexpr std::string_view EntrySignature("PK\x03\x04", 4);
      constexpr std::string_view EndSignature("PK\x05\x06", 4);
      constexpr off_t EndSearch = 22 + 65535;
      char head[4];
      if (ReadAt(file, head, sizeof(head), 0) != sizeof(head) || std::string_view(head, sizeof(head)) != EntrySignature)
        return false;
      const off_t tailSize = std::min(size, EndSearch);
      std::string tail(static_cast<std::size_t>(tailSize), '\0');
      return ReadAt(file, &tail[0], tail.size(), size - tailSize) == tail.size() &&
             tail.find(EndSignature) == std::string::npos;
    }

    // Of files of a save without a marked lock, removes those that are an archive an earlier
    // version left unfinished when it was killed: regular files of this user untouched for an
    // hour (a save writes its archive on and on) that hold no whole archive. A whole archive,
    // as a project of the user's, stays under whatever name.
    void RemoveUnfinishedArchives(const std::vector<fs::path>& files)
    {
      constexpr time_t StaleSeconds = 3600;
      const time_t staleBefore = time(nullptr) - StaleSeconds;
      struct stat status;
      for (const auto& path : files)
      {
        if (lstat(path.c_str(), &status) != 0 || !IsOwnRegularFile(status))
          continue;
        // Not blocking, should the name be a pipe's by now.
        const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
          continue;
        if (fstat(file, &status) == 0 && IsOwnRegularFile(status) && status.st_mtime < staleBefore &&
            StillNamed(path, file) && IsUnfinishedArchive(file, status.st_size))
          unlink(path.c_str());
        close(file);
      }
    }

    // The files of saves in the folder by token: whether the token has a lock, and its other
    // files.
    struct TokenFiles
    {
      bool locked = false;
      std::vector<fs::path> files;
    };

    std::map<std::string, TokenFiles> ListSaveFiles(const fs::path& folder)
    {
      std::map<std::string, TokenFiles> tokens;
      std::error_code error;
      for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
           !error && it != end; it.increment(error))
        if (const auto name = ParseSaveFileName(it->path().filename().string()))
        {
          auto& token = tokens[name->token];
          if (name->isLock)
            token.locked = true;
          else
            token.files.push_back(it->path());
        }
      return tokens;
    }

    // Sweeps the files of a token that has a lock file, when the lock is a file of this user
    // that no one holds. Holding the mark of its token, it is a killed save's: its files go,
    // then the lock. Without the mark (the user's file, or a lock of the last version, which
    // wrote none) it stays, and of its files as listed only unfinished archives go. Links,
    // pipes, folders and files of others keep the files of their token.
    void RemoveIfAbandoned(const fs::path& folder, const std::string& token, const std::vector<fs::path>& listed)
    {
      const fs::path lockPath = SaveFile(folder, token, LockSuffix);
      const int lock = TakeFreeLock(lockPath);
      if (lock < 0)
        return;
      if (HoldsExactly(lock, LockMark(token)))
      {
        // Listed again now that the lock is held: the save may have made its archive after
        // the folder was listed, and then been killed.
        RemoveOwnFiles(ListSaveFiles(folder)[token].files);
        // Last: while the lock file is there, no save can take its token.
        unlink(lockPath.c_str());
      }
      else
        RemoveUnfinishedArchives(listed);
      close(lock);
    }

    // Locks a file just made. A sweep holds the lock of a file not yet marked for as long as
    // it looks at the files of its token, so this waits up to a second. True once held, and
    // on a file system that cannot lock: a sweep there cannot lock the file either, so it
    // never takes it for a killed process's.
    bool LockNewFile(int file)
    {
      for (int attempt = 0;; ++attempt)
      {
        if (flock(file, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
          return true;
        if (attempt == 100)
          return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }

    bool WriteAll(int file, const std::string& text)
    {
      std::size_t done = 0;
      while (done < text.size())
      {
        const ssize_t wrote = write(file, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
          continue;
        if (wrote <= 0)
          return false;
        done += static_cast<std::size_t>(wrote);
      }
      return true;
    }

    // Whether the error of making or naming an unnamed file says that it cannot be done here:
    // a file system without O_TMPFILE (EOPNOTSUPP), a kernel without it (EISDIR, EINVAL), or
    // no /proc to name it through (ENOENT; should the folder be gone instead, the other way
    // fails on that too).
    bool CannotMakeUnnamedFiles(int error)
    {
      return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
    }

    // Creates the file, locks it and marks it: the way where no unnamed file can be made, and
    // the only one where the name stands for a moment without the mark. A process killed
    // between the creation and the write leaves an empty file, which no sweep takes for ours.
    // A sweep of an earlier version may take the new file for a killed save's before it is
    // locked and remove it: it is ours only when it is still there once locked.
    int CreateMarkedFileByName(const fs::path& path, const std::string& mark)
    {
      const int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (file < 0)
        return -1;
      if (LockNewFile(file) && StillNamed(path, file) && WriteAll(file, mark))
        return file;
      const int error = errno;
      // Without its mark, no sweep would ever remove it.
      if (StillNamed(path, file))
        unlink(path.c_str());
      close(file);
      errno = error;
      return -1;
    }
  }

  int CreateMarkedFile(const fs::path& path, const std::string& mark)
  {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file < 0)
      return CannotMakeUnnamedFiles(errno) ? CreateMarkedFileByName(path, mark) : -1;
    // No one can reach the file before it has its name: its lock is taken at once.
    if (LockNewFile(file) && WriteAll(file, mark))
    {
      const std::string self = "/proc/self/fd/" + std::to_string(file);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return file;
      if (CannotMakeUnnamedFiles(errno))
      {
        close(file);
        return CreateMarkedFileByName(path, mark);
      }
    }
    const int error = errno;
    close(file);
    errno = error;
    return -1;
  }

  int TakeFreeLock(const fs::path& path, bool folder)
  {
    // Not blocking: a pipe of that name is no lock, and opening it must not wait.
    const int lock = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (lock < 0)
      return -1;
    struct stat status;
    const auto ours = [&] { return folder ? status.st_uid == geteuid() : IsOwnRegularFile(status); };
    if (fstat(lock, &status) == 0 && ours() && flock(lock, LOCK_EX | LOCK_NB) == 0 && StillNamed(path, lock))
      return lock;
    close(lock);
    return -1;
  }

  bool IsOwnRegularFile(const struct stat& status) { return S_ISREG(status.st_mode) && status.st_uid == geteuid(); }

  bool HoldsExactly(int file, const std::string& text)
  {
    std::string content(text.size() + 1, '\0');
    content.resize(ReadAt(file, &content[0], content.size(), 0));
    return content == text;
  }

  PartialArchive::PartialArchive(const fs::path& folder, const std::string& filename)
  {
    int error = 0;
    for (int attempt = 0; attempt < 20 && m_Lock < 0; ++attempt)
    {
      const std::string token = RandomToken();
      m_LockPath = SaveFile(folder, token, LockSuffix);
      path = SaveFile(folder, token, PartialSuffix);
      m_Lock = CreateMarkedFile(m_LockPath, LockMark(token));
      error = errno;
      if (m_Lock < 0)
        continue;
      // Made before libzip writes it, which gives its temporary the archive's mode.
      const int archive = FileReplacement::CreateNewFile(path.string(), filename);
      error = errno;
      if (archive >= 0)
      {
        close(archive);
        break;
      }
      unlink(m_LockPath.c_str());
      close(m_Lock);
      m_Lock = -1;
      if (error != EEXIST)
        break;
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
      for (const auto& [token, listed] : ListSaveFiles(folder))
        if (listed.locked)
          RemoveIfAbandoned(folder, token, listed.files);
        else
          RemoveUnfinishedArchives(listed.files);
    }
    catch (...)
    {
    }
  }
}
