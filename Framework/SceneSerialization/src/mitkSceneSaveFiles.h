#pragma once

// The files a save writes beside its target, and the sweep that removes those of killed saves.

#include <filesystem>
#include <string>

namespace mitk
{
  // The archive a save writes beside its target, ".scene-<token>.partial", under the lock
  // ".scene-<token>.lock", which holds the save's mark and is held from before the archive
  // exists until after it is gone (put in place or removed). The archive is made empty, as a
  // new file replacing the target (FileReplacement), for libzip to write. Throws
  // mitk::Exception naming the project `filename` when the lock or the archive cannot be made
  // in the folder.
  class PartialArchive
  {
  public:
    PartialArchive(const std::filesystem::path& folder, const std::string& target, const std::string& filename);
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
