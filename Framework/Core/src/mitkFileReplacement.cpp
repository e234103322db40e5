#include "mitkFileReplacement.h"

#include "mitkFileAccess.h"
#include "mitkLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace mitk
{
  namespace FileReplacement
  {
    namespace
    {
      // How many links a path may pass through, as the system allows.
      constexpr int MaxLinks = 40;

      // The status of the regular file at the target (a link is none); false when none stands
      // there.
      bool ReplacedFile(const std::string& target, struct stat& status)
      {
        return ::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode);
      }

      std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

      // Gives the new file the owner and group of the replaced file where it may; whether the
      // group was given. Owner and group first: changing them may clear the set-id bits that
      // the mode then restores. Only the superuser may give a file away; otherwise the group
      // is given where the user belongs to it.
      bool TakeOwnerAndGroup(const std::string& newFile, const FileAccess::Access& replaced)
      {
        if (::lchown(newFile.c_str(), replaced.owner, replaced.group) != 0)
          (void)::lchown(newFile.c_str(), static_cast<uid_t>(-1), replaced.group);
        struct stat given;
        return ::lstat(newFile.c_str(), &given) == 0 && given.st_gid == replaced.group;
      }

      // Gives the new file the access: its ACL (or takes away one the new file got from its
      // folder), then its permission bits, which with an ACL set its mask. In this order the
      // file, made 0600, never lets in anyone on the way: bits given first would let the group
      // read a file that an ACL shuts it out of, or a folder's named users read it. The error
      // of the first step the file system refused; 0 when none.
      int TakeAccess(const std::string& newFile, const FileAccess::Access& access)
      {
        int refused = 0;
        const auto step = [&refused](bool done) {
          if (!done && !refused)
            refused = errno;
        };
        if (!access.acl.empty())
        {
          const std::string acl = FileAccess::FormatAcl(access.acl);
          step(::lsetxattr(newFile.c_str(), FileAccess::AclAttribute, acl.data(), acl.size(), 0) == 0);
        }
        else
          step(::lremovexattr(newFile.c_str(), FileAccess::AclAttribute) == 0 || errno == ENODATA ||
               errno == EOPNOTSUPP);
        step(::chmod(newFile.c_str(), access.mode) == 0);
        return refused;
      }

      // The replaced file's access as the new file is to take it: without the group's
      // permissions when the group could not be given (the new file's group is the user's).
      FileAccess::Access AsGiven(FileAccess::Access access, bool groupGiven)
      {
        if (groupGiven)
          return access;
        access.mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
        for (FileAccess::AclEntry& entry : access.acl)
          if (entry.tag == FileAccess::GroupObj)
            entry.permissions = 0;
        return access;
      }

      // Gives the new file the replaced file's access; where the file system refuses, makes
      // sure the new file lets no one in whom the replaced file did not. "" or why not.
      std::string TakeAccessOf(const std::string& newFile, const std::string& target,
                               const FileAccess::Access& replaced)
      {
        const bool groupGiven = TakeOwnerAndGroup(newFile, replaced);
        if (!groupGiven)
          MITK_WARN << "Could not keep the group of " << Quoted(target) << ": its group may not read it";
        const FileAccess::Access wanted = AsGiven(replaced, groupGiven);
        const int refused = TakeAccess(newFile, wanted);
        if (!refused)
          return std::string();
        // An ACL the file system did not take: the permission bits within it.
        if (!wanted.acl.empty())
          (void)::chmod(newFile.c_str(),
                        (wanted.mode & 07000) | (FileAccess::PlainModeWithin(wanted) & (groupGiven ? 0777 : 0707)));
        const auto given = FileAccess::Of(newFile);
        if (!given || FileAccess::LetsMoreIn(*given, replaced, ::geteuid()))
          return "the new file cannot be given the permissions of the file it replaces (" +
                 std::string(std::strerror(refused)) + ") and would be readable by more users";
        MITK_WARN << "Could not give " << Quoted(target) << " its permissions again (" << std::strerror(refused)
                  << "): it keeps those its file system gave it, which let no user do more with it than before";
        return std::string();
      }
    }

    std::string ResolveTarget(const std::string& path, std::string& refusal)
    {
      fs::path current(path);
      for (int links = 0; links <= MaxLinks; ++links)
      {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0)
        {
          // A link to no file: the file it names is made, in a folder that must be there.
          std::error_code error;
          const fs::path folder = current.has_parent_path() ? current.parent_path() : fs::path(".");
          if (links > 0 && errno == ENOENT && !fs::is_directory(folder, error))
          {
            refusal = "it is a link to " + Quoted(current.string()) + ", whose folder does not exist";
            return std::string();
          }
          // Other failures are the save's to meet and name.
          return current.string();
        }
        if (!S_ISLNK(status.st_mode))
          return current.string();
        std::string destination(PATH_MAX, '\0');
        const ssize_t size = ::readlink(current.c_str(), destination.data(), destination.size());
        if (size < 0 || static_cast<std::size_t>(size) >= destination.size())
          return current.string();
        destination.resize(static_cast<std::size_t>(size));
        const fs::path next(destination);
        current = next.is_absolute() ? next : current.parent_path() / next;
      }
      refusal = "its links lead in a circle";
      return std::string();
    }

    int CreateNewFile(const std::string& path, const std::string& target)
    {
      struct stat replaced;
      const mode_t mode = ReplacedFile(target, replaced) ? 0600 : 0666;
      return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }

    std::string Replace(const std::string& newFile, const std::string& target)
    {
      struct stat status;
      if (ReplacedFile(target, status))
      {
        const auto replaced = FileAccess::Of(target);
        if (!replaced)
          return "who may read the file it replaces cannot be told (" + std::string(std::strerror(errno)) + ")";
        if (std::string refusal = TakeAccessOf(newFile, target, *replaced); !refusal.empty())
          return refusal;
      }
      if (std::rename(newFile.c_str(), target.c_str()) != 0)
        return "the new file cannot take its place (" + std::string(std::strerror(errno)) + ")";
      return std::string();
    }
  }
}
