#include "mitkMarkedFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iomanip>
#include <random>
#include <sstream>
#include <thread>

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

  namespace
  {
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
    // Not blocking: a pipe of that name is no lock, and opening it must not wait. A file is
    // opened for writing too: where locks are byte ranges (NFS), an exclusive one is only
    // given on a file open for writing; nothing is written. A folder's lock stays local.
    const int access = folder ? O_RDONLY | O_DIRECTORY : O_RDWR | O_NOCTTY;
    const int lock = open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
}
