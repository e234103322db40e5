#include "mitkFileReplacement.h"

#include "mitkLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mitk
{
  namespace FileReplacement
  {
    namespace
    {
      // The status of the regular file at the target (links followed); false when none stands
      // there.
      bool ReplacedFile(const std::string& target, struct stat& status)
      {
        return ::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode);
      }

      // Gives the new file the replaced file's owner and group where it may, then its permission
      // bits; errno when the bits could not be given.
      bool TakeOwnerGroupAndMode(const std::string& newFile, const struct stat& replaced)
      {
        // Owner and group first: changing them may clear the set-id bits that the mode then
        // restores. Only the superuser may give a file away; otherwise the group is given where
        // the user belongs to it.
        if (::chown(newFile.c_str(), replaced.st_uid, replaced.st_gid) != 0)
          (void)::chown(newFile.c_str(), static_cast<uid_t>(-1), replaced.st_gid);
        struct stat given;
        if (::stat(newFile.c_str(), &given) != 0)
          return false;
        mode_t mode = replaced.st_mode & 07777;
        // In another group, the group's bits would let other users read it.
        if (given.st_gid != replaced.st_gid)
        {
          MITK_WARN << "Could not give \"" << newFile << "\" the group of the file it replaces: its group may not read it";
          mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
        }
        return ::chmod(newFile.c_str(), mode) == 0;
      }
    }

    int CreateNewFile(const std::string& path, const std::string& target)
    {
      struct stat replaced;
      const mode_t mode = ReplacedFile(target, replaced) ? 0600 : 0666;
      return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }

    std::error_code Replace(const std::string& newFile, const std::string& target)
    {
      struct stat replaced;
      if (ReplacedFile(target, replaced) && !TakeOwnerGroupAndMode(newFile, replaced))
        return std::error_code(errno, std::generic_category());
      if (std::rename(newFile.c_str(), target.c_str()) != 0)
        return std::error_code(errno, std::generic_category());
      return std::error_code();
    }
  }
}
