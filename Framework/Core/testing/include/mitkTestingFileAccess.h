#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mitk::test
{
  // A folder path under the base that is `length` characters long (at least two more than the
  // base), made of names of at most 200 characters; not made on disk. Header only, on the
  // standard library alone, so that tests which link nothing of ours may use it.
  inline std::filesystem::path LongFolder(const std::filesystem::path& base, std::size_t length)
  {
    std::filesystem::path folder = base;
    // Each name takes a separator too; none is left a single character to add.
    for (std::size_t left = length - std::min(length, base.string().size()); left > 1;)
    {
      std::size_t name = std::min<std::size_t>(200, left - 1);
      if (left - name - 1 == 1)
        --name;
      folder /= std::string(name, 'd');
      left -= name + 1;
    }
    return folder;
  }

  // The tags of the entries of a POSIX ACL.
  enum AclTag : std::uint16_t
  {
    AclUserObj = 0x01,
    AclUser = 0x02,
    AclGroupObj = 0x04,
    AclGroup = 0x08,
    AclMask = 0x10,
    AclOther = 0x20
  };

  // An entry of a POSIX ACL: its tag, its permissions (read 4, write 2, execute 1) and, for a
  // user or a group, its id.
  struct AclEntry
  {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id = 0xffffffffu;
  };

  // The extended attribute of a file's access ACL.
  constexpr const char* AccessAcl = "system.posix_acl_access";

  // The bytes of an ACL as the system keeps them in its extended attribute: version 2, then
  // each entry, little endian.
  inline std::string AclBytes(const std::vector<AclEntry>& entries)
  {
    std::string bytes("\x02\x00\x00\x00", 4);
    const auto append = [&bytes](std::uint32_t value, int size) {
      for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    for (const AclEntry& entry : entries)
    {
      append(entry.tag, 2);
      append(entry.permissions, 2);
      append(entry.id, 4);
    }
    return bytes;
  }

  // A colleague of the user's, whom ACLs name (no account of that id is needed).
  constexpr std::uint32_t Colleague = 65533;

  // The access ACL of a file shared with the colleague alone ("-rw-r-----+": the owning group
  // shut out).
  inline std::string SharedWithColleague()
  {
    return AclBytes({{AclUserObj, 6}, {AclUser, 4, Colleague}, {AclGroupObj, 0}, {AclMask, 4}, {AclOther, 0}});
  }

  // The access ACL of a file everyone may read but the colleague ("-rw-r--r--+").
  inline std::string ClosedToColleague()
  {
    return AclBytes({{AclUserObj, 6}, {AclUser, 0, Colleague}, {AclGroupObj, 4}, {AclMask, 4}, {AclOther, 4}});
  }

  // The bytes of the extended attribute of the file (a link itself, not followed); "" when it
  // has none.
  inline std::string AttributeOf(const std::string& path, const char* attribute = AccessAcl)
  {
    std::string bytes(4096, '\0');
    const ssize_t size = lgetxattr(path.c_str(), attribute, bytes.data(), bytes.size());
    return size < 0 ? std::string() : bytes.substr(0, static_cast<std::size_t>(size));
  }

  // The names in the folder, sorted; none when it cannot be listed.
  inline std::vector<std::string> Names(const std::filesystem::path& folder)
  {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A symbolic link to no file a save can make, and the reason a save through it is refused.
  struct LinkToNowhere
  {
    std::string link;
    std::string reason;
  };

  // Makes in the folder the links that lead nowhere a file of the extension can be saved:
  // "lost<extension>", to a file in a folder that is not there, and "circle-a<extension>",
  // which leads through "circle-b<extension>" back to itself.
  inline std::vector<LinkToNowhere> MakeLinksToNowhere(const std::filesystem::path& folder,
                                                       const std::string& extension)
  {
    const std::filesystem::path lost = folder / ("lost" + extension);
    const std::filesystem::path missing = folder / "missing" / ("file" + extension);
    std::filesystem::create_symlink(missing, lost);
    std::filesystem::create_symlink("circle-b" + extension, folder / ("circle-a" + extension));
    std::filesystem::create_symlink("circle-a" + extension, folder / ("circle-b" + extension));
    return {{lost.string(), "it is a link to \"" + missing.string() + "\", whose folder does not exist"},
            {(folder / ("circle-a" + extension)).string(), "its links lead in a circle"}};
  }

  // Who may read a file or folder: its type and permission bits, and its group.
  struct Access
  {
    mode_t mode = 0;
    gid_t group = 0;
    bool operator<(const Access& other) const
    {
      return std::make_pair(mode, group) < std::make_pair(other.mode, other.group);
    }
  };

  inline Access AccessOf(const struct stat& status) { return {status.st_mode, status.st_gid}; }

  // Who, besides the owner, may read something of access `seen` but not something of access
  // `limit` (a folder: list or enter): "others", "group <id>", both joined by " and ", or ""
  // when no one.
  inline std::string ReadableByMore(const Access& seen, const Access& limit)
  {
    const bool folder = S_ISDIR(seen.mode);
    const mode_t others = folder ? (S_IROTH | S_IXOTH) : S_IROTH;
    const mode_t group = folder ? (S_IRGRP | S_IXGRP) : S_IRGRP;
    std::string who;
    if ((seen.mode & others) && !(limit.mode & S_IROTH))
      who = "others";
    if ((seen.mode & group) && (seen.group != limit.group || !(limit.mode & S_IRGRP)))
      who += (who.empty() ? "group " : " and group ") + std::to_string(seen.group);
    return who;
  }

  // Lists a folder over and over from a thread of its own, from its making until Stop, and
  // keeps for each name the accesses seen of what stood under it (links not followed).
  class AccessWatch
  {
  public:
    using Seen = std::map<std::string, std::set<Access>>;

    explicit AccessWatch(std::string folder)
      : m_Folder(std::move(folder)), m_Thread([this] {
          while (!m_Stop)
            Look();
          Look();
        })
    {
    }
    ~AccessWatch() { Stop(); }
    AccessWatch(const AccessWatch&) = delete;
    AccessWatch& operator=(const AccessWatch&) = delete;

    void Stop()
    {
      m_Stop = true;
      if (m_Thread.joinable())
        m_Thread.join();
    }

    // After Stop: one line per access seen under a name not in `except` that lets more users
    // read than `limit` does: "<name> <mode in octal> group <id>: readable by <who>".
    std::string ReadableByMoreThan(const Access& limit, const std::set<std::string>& except = {}) const
    {
      std::ostringstream lines;
      for (const auto& [name, accesses] : m_Seen)
        if (!except.count(name))
          for (const Access& access : accesses)
            if (const std::string who = ReadableByMore(access, limit); !who.empty())
              lines << name << " " << std::oct << (access.mode & 07777) << std::dec << " group " << access.group
                    << ": readable by " << who << "\n";
      return lines.str();
    }

    // After Stop: whether something was seen under a name starting with the prefix (of that
    // type, S_IFDIR say, when one is given).
    bool SawNameStartingWith(const std::string& prefix, mode_t type = 0) const
    {
      for (const auto& [name, accesses] : m_Seen)
        if (name.compare(0, prefix.size(), prefix) == 0)
          for (const Access& access : accesses)
            if (!type || (access.mode & S_IFMT) == type)
              return true;
      return false;
    }

  private:
    void Look()
    {
      DIR* folder = opendir(m_Folder.c_str());
      if (!folder)
        return;
      while (const dirent* entry = readdir(folder))
      {
        const std::string name = entry->d_name;
        struct stat status;
        if (name != "." && name != ".." && fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
          m_Seen[name].insert(AccessOf(status));
      }
      closedir(folder);
    }

    const std::string m_Folder;
    std::atomic<bool> m_Stop{false};
    Seen m_Seen;
    std::thread m_Thread;
  };
}
