#pragma once

// Files and folders a process makes for its own work beside the user's files, and the locks
// that tell them from the user's own: each lock holds a mark naming its token and is held
// while its process works, so that a lock holding its mark that no one holds is a killed
// process's, and what stands under its token may go.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace mitk
{
  // Sixteen lowercase hex digits.
  std::string RandomToken();
  bool IsToken(std::string_view text);

  // Whether the path still names the open file (and is no link).
  bool StillNamed(const std::filesystem::path& path, int file);

  // Whether the status is that of a regular file of this user.
  bool IsOwnRegularFile(const struct stat& status);

  // Reads up to `size` bytes from the offset; fewer only at the end of the file or on an
  // error. The count read.
  std::size_t ReadAt(int file, char* data, std::size_t size, off_t offset);

  // Whether the open file holds exactly the text; of a larger file, one byte more than the text
  // is read.
  bool HoldsExactly(int file, const std::string& text);

  // Creates the file at the path holding the mark, locked on the descriptor it returns; -1
  // with errno when that fails (EEXIST: the name is taken). The file is made unnamed, locked
  // and marked, and then given its name, so the name never stands for a file without its mark
  // or its lock; only on a file system that cannot make unnamed files is the file created by
  // its name and then locked and marked.
  int CreateMarkedFile(const std::filesystem::path& path, const std::string& mark);

  // Opens the file when it is a regular file of this user (with `folder`, a folder of this
  // user), not through a link, and takes its lock, which no one may hold; -1 otherwise. A
  // file is opened for reading and writing, as an exclusive lock on NFS needs; a file the user
  // may not write is not taken.
  int TakeFreeLock(const std::filesystem::path& path, bool folder = false);
}
