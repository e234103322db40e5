#pragma once

// Plays a file system whose whole-file locks are byte-range locks, as NFS makes them: an
// exclusive lock on a regular file is refused (EBADF) unless the file is open for writing.
// Folders keep their local locks, as there.
//
// Include this header in ONE source of a test program: it defines flock() for the whole
// program, the libraries it links included (a program's own definition comes before the C
// library's). It plays nothing until PlayByteRangeLocks() is called, best in a child process.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace mitk::test
{
  inline std::atomic<bool> ByteRangeLocksPlayed{false};

  // From now on, in this process (and the children it starts), an exclusive lock on a regular
  // file open for reading only is refused; whether the play bites.
  inline bool PlayByteRangeLocks()
  {
    ByteRangeLocksPlayed = true;
    const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const bool refused = file >= 0 && flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EBADF;
    if (file >= 0)
      close(file);
    return refused;
  }
}

extern "C" int flock(int file, int operation) noexcept
{
  if (mitk::test::ByteRangeLocksPlayed && (operation & LOCK_EX))
  {
    struct stat status;
    const int flags = fcntl(file, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY && fstat(file, &status) == 0 && S_ISREG(status.st_mode))
    {
      errno = EBADF;
      return -1;
    }
  }
  return static_cast<int>(syscall(SYS_flock, file, operation));
}
