#include "mitkFileReplacement.h"

#include "mitkFileAccess.h"
#include "mitkLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace mitk
{
  namespace FileReplacement
  {
    namespace
    {
      // How many links a path may pass through, as the system allows.
      constexpr std::size_t MaxLinks = 40;

      // The status of the regular file at the target (a link is none); false when none stands
      // there.
      bool ReplacedFile(const std::string& target, struct stat& status)
      {
        return ::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode);
      }

      std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

      // The folder above a walked path that holds no link: its parent, as the system takes
      // ".." there.
      fs::path Up(const fs::path& walked)
      {
        if (walked.empty() || walked.filename() == "..")
          return walked / "..";
        return walked == "/" ? walked : walked.parent_path();
      }

      // Whether the system's protected links let the process follow the link in the folder: in
      // a folder that is sticky and that others may write, only a link of the process's user
      // or of the folder's owner, whatever the machine's own setting. An owner a user
      // namespace does not map may be anyone, and is neither.
      bool MayFollow(const struct stat& link, const struct stat& folder)
      {
        if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
          return true;
        if (!FileAccess::NamesOneUser(link.st_uid))
          return false;
        return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
      }

      // Whether the system lets the process put a new file in the place of the file of that
      // status: in a sticky folder (as /tmp) only the file's owner, the folder's owner or the
      // superuser may. Asked before the new file takes that file's access, which another
      // user's file would give it for nothing.
      bool MayReplace(const std::string& target, const struct stat& file)
      {
        const uid_t user = ::geteuid();
        if (user == 0 || file.st_uid == user)
          return true;
        const fs::path parent = fs::path(target).parent_path();
        struct stat folder;
        if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0)
          return true;
        return !(folder.st_mode & S_ISVTX) || folder.st_uid == user;
      }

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

      // The replaced file's access as the new file is to take it. Without the group (the new
      // file's group is the user's), the group's permissions go: of a plain file its bits; of
      // a file with an ACL the owning group's entry, while the mask, which the group bits of
      // its mode give, keeps what the named users and groups may do.
      FileAccess::Access AsGiven(FileAccess::Access access, bool groupGiven)
      {
        if (groupGiven)
          return access;
        access.mode &= ~static_cast<mode_t>(S_ISGID | (access.acl.empty() ? S_IRWXG : 0));
        for (FileAccess::AclEntry& entry : access.acl)
          if (entry.tag == FileAccess::GroupObj)
            entry.permissions = 0;
        return access;
      }

      // Takes from the ACL the entries of users and groups that the process's user namespace
      // does not map, which no file can be given; how many.
      std::size_t TakeOutUnmapped(FileAccess::Access& access)
      {
        const auto unmapped = [](const FileAccess::AclEntry& entry) {
          return (entry.tag == FileAccess::User || entry.tag == FileAccess::Group) &&
                 entry.id == FileAccess::UnmappedId;
        };
        const auto first = std::remove_if(access.acl.begin(), access.acl.end(), unmapped);
        const auto count = static_cast<std::size_t>(access.acl.end() - first);
        access.acl.erase(first, access.acl.end());
        return count;
      }

      // Gives the new file the replaced file's access; where the file system refuses, or the
      // users a sandbox does not map cannot be named, makes sure the new file lets no one in
      // whom the replaced file did not. "" or why not.
      std::string TakeAccessOf(const std::string& newFile, const std::string& target,
                               const FileAccess::Access& replaced)
      {
        const bool groupGiven = TakeOwnerAndGroup(newFile, replaced);
        if (!groupGiven)
          MITK_WARN << "Could not keep the group of " << Quoted(target) << ": its group may not read it";
        FileAccess::Access wanted = AsGiven(replaced, groupGiven);
        const std::size_t unmapped = TakeOutUnmapped(wanted);
        const int refused = TakeAccess(newFile, wanted);
        if (!refused && !unmapped)
          return std::string();
        // An ACL the file system did not take: the permission bits within it.
        if (refused && !wanted.acl.empty())
          (void)::chmod(newFile.c_str(),
                        (wanted.mode & 07000) | (FileAccess::PlainModeWithin(wanted) & (groupGiven ? 0777 : 0707)));
        const auto given = FileAccess::Of(newFile);
        if (!given || FileAccess::LetsMoreIn(*given, replaced, ::geteuid()))
          return refused ? "the new file cannot be given the permissions of the file it replaces (" +
                             std::string(std::strerror(refused)) + ") and would be readable by more users"
                         : "its ACL names users or groups unknown here (outside this sandbox), and without them "
                           "the new file would be readable by more users";
        if (refused)
          MITK_WARN << "Could not give " << Quoted(target) << " its permissions again (" << std::strerror(refused)
                    << "): it keeps those its file system gave it, which let no user do more with it than before";
        else
          MITK_WARN << "Could not keep what the ACL of " << Quoted(target) << " let " << unmapped
                    << " users or groups unknown here (outside this sandbox) do: they may no longer use it";
        return std::string();
      }
    }

    std::string ResolveTarget(const std::string& path, std::string& refusal)
    {
      // The names still to walk, each with the link whose text it comes from (-1: the path's).
      struct Name
      {
        std::string text;
        int link;
      };
      std::deque<Name> pending;
      const auto walkNext = [&pending](const std::string& text, int link) {
        std::vector<Name> names;
        for (std::size_t start = 0; start <= text.size();)
        {
          const std::size_t end = std::min(text.find('/', start), text.size());
          if (const std::string name = text.substr(start, end - start); !name.empty() && name != ".")
            names.push_back({name, link});
          start = end + 1;
        }
        pending.insert(pending.begin(), names.begin(), names.end());
      };
      // Where each link followed leads, as its text says.
      std::vector<fs::path> destinations;
      fs::path walked = !path.empty() && path.front() == '/' ? fs::path("/") : fs::path();
      walkNext(path, -1);
      while (!pending.empty())
      {
        const Name name = pending.front();
        pending.pop_front();
        if (name.text == "..")
        {
          walked = Up(walked);
          continue;
        }
        const fs::path next = walked / name.text;
        struct stat status;
        if (::lstat(next.c_str(), &status) != 0)
        {
          // A name that is not there yet: the file the save makes, in a folder that is there.
          if (pending.empty() && errno == ENOENT)
            return next.string();
          if (errno == ENOENT && name.link >= 0)
          {
            refusal = "it is a link to " + Quoted(destinations[name.link].string()) + ", whose folder does not exist";
            return std::string();
          }
          // Other failures are the save's to meet and name, on the path as the user gave it.
          return path;
        }
        if (!S_ISLNK(status.st_mode))
        {
          if (!pending.empty() && !S_ISDIR(status.st_mode))
            return path;
          walked = next;
          continue;
        }
        if (destinations.size() == MaxLinks)
        {
          refusal = "its links lead in a circle";
          return std::string();
        }
        struct stat folder;
        if (::stat(walked.empty() ? "." : walked.c_str(), &folder) != 0)
          return path;
        if (!MayFollow(status, folder))
        {
          const bool isThePath = destinations.empty() && name.link < 0 && pending.empty();
          refusal = (isThePath ? std::string("it is") : "it leads through " + Quoted(next.string()) + ",") +
                    " a link of another user's in a folder others may write, which a save does not follow";
          return std::string();
        }
        std::string destination(PATH_MAX, '\0');
        const ssize_t size = ::readlink(next.c_str(), destination.data(), destination.size());
        if (size < 0 || static_cast<std::size_t>(size) >= destination.size())
          return path;
        destination.resize(static_cast<std::size_t>(size));
        const bool absolute = !destination.empty() && destination.front() == '/';
        destinations.push_back(absolute ? fs::path(destination) : walked / destination);
        if (absolute)
          walked = "/";
        walkNext(destination, static_cast<int>(destinations.size()) - 1);
      }
      return walked.empty() ? path : walked.string();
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
        if (!MayReplace(target, status))
          return "it is another user's file in a sticky folder, which only they may replace";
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
