#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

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
