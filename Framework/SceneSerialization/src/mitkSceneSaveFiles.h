#pragma once

// The files a save writes beside its target, and the sweep that removes those of killed saves;
// the locks that mark them, which the working folders of scenes share.

#include <sys/stat.h>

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
  // user), not through a link, and takes its lock, which no one may hold; -1 otherwise.
  int TakeFreeLock(const std::filesystem::path& path, bool folder = false);

  // The archive a save writes beside its target, ".scene-<token>.partial", under the lock
  // ".scene-<token>.lock", which holds the save's mark and is held from before the archive
  // exists until after it is gone (put in place or removed). The archive is made empty, as a
  // new file replacing the target (FileReplacement), for libzip to write. Throws
  // mitk::Exception when the lock or the archive cannot be made in the folder.
  class PartialArchive
  {
  public:
    PartialArchive(const std::filesystem::path& folder, const std::string& filename);
    ~PartialArchive();
    PartialArchive(const PartialArchive&) = delete;
    PartialArchive& operator=(const PartialArchive&) = delete;

    std::filesystem::path path;

  private:
    std::filesystem::path m_LockPath;
    int m_Lock = -1;
  };

  // Removes the files that killed saves left in the folder: those beside a lock that holds its
  // mark and that no one holds, and the unfinished archives of earlier versions. Housekeeping:
  // any failure is passed over.
  void RemoveAbandonedSaveFiles(const std::filesystem::path& folder) noexcept;
}
