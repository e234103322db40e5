#include "mitkFileAccess.h"

#include <endian.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace mitk
{
  namespace FileAccess
  {
    namespace
    {
      constexpr std::uint32_t AclVersion = 2;
      constexpr std::size_t AclHeaderSize = 4;
      constexpr std::size_t AclEntrySize = 8;

      template <class T>
      T ReadLittleEndian(const char* bytes)
      {
        T value;
        std::memcpy(&value, bytes, sizeof(value));
        if constexpr (sizeof(T) == 2)
          return le16toh(value);
        else
          return le32toh(value);
      }

      template <class T>
      void AppendLittleEndian(std::string& bytes, T value)
      {
        if constexpr (sizeof(T) == 2)
          value = htole16(value);
        else
          value = htole32(value);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
      }

      // What each class of users may do, the mask applied: the owner, the named users, the
      // owning group, the named groups and the others.
      struct Classes
      {
        std::uint16_t owner = 0;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> users;
        std::uint16_t group = 0;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> groups;
        std::uint16_t others = 0;
      };

      Classes ClassesOf(const Access& access)
      {
        Classes classes;
        if (access.acl.empty())
        {
          classes.owner = (access.mode >> 6) & 7;
          classes.group = (access.mode >> 3) & 7;
          classes.others = access.mode & 7;
          return classes;
        }
        std::uint16_t mask = 7;
        for (const AclEntry& entry : access.acl)
          if (entry.tag == Mask)
            mask = entry.permissions & 7;
        for (const AclEntry& entry : access.acl)
        {
          const std::uint16_t permissions = entry.permissions & 7;
          switch (entry.tag)
          {
            case UserObj:
              classes.owner = permissions;
              break;
            case User:
              // The owner is the owner, named or not.
              if (entry.id != access.owner)
                classes.users.emplace_back(entry.id, permissions & mask);
              break;
            case GroupObj:
              classes.group = permissions & mask;
              break;
            case Group:
              classes.groups.emplace_back(entry.id, permissions & mask);
              break;
            case Other:
              classes.others = permissions;
              break;
            default:
              break;
          }
        }
        return classes;
      }

      // What every one of the entries allows.
      std::uint16_t Common(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& entries)
      {
        std::uint16_t common = 7;
        for (const auto& entry : entries)
          common &= entry.second;
        return common;
      }

      // The entry of the id; none for UnmappedId, whose entries may each stand for another.
      const std::uint16_t* Find(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& entries, std::uint32_t id)
      {
        if (id == UnmappedId)
          return nullptr;
        for (const auto& entry : entries)
          if (entry.first == id)
            return &entry.second;
        return nullptr;
      }

      // What every entry of UnmappedId among them allows.
      std::uint16_t CommonUnmapped(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& entries)
      {
        std::uint16_t common = 7;
        for (const auto& entry : entries)
          if (entry.first == UnmappedId)
            common &= entry.second;
        return common;
      }

      // The first number of the file; `fallback` when it cannot be read.
      unsigned long NumberIn(const char* path, unsigned long fallback)
      {
        std::ifstream file(path);
        unsigned long number = 0;
        return file >> number ? number : fallback;
      }

      // Whether this process's user namespace maps every user id (the initial one does).
      bool MapsEveryUser()
      {
        std::ifstream map("/proc/self/uid_map");
        if (!map)
          return true;
        unsigned long inside = 0, outside = 0, count = 0, mapped = 0;
        while (map >> inside >> outside >> count)
          mapped += count;
        return mapped >= 0xffffffffUL;
      }
    }

    std::optional<std::vector<AclEntry>> ParseAcl(std::string_view bytes)
    {
      if (bytes.size() < AclHeaderSize || (bytes.size() - AclHeaderSize) % AclEntrySize != 0 ||
          ReadLittleEndian<std::uint32_t>(bytes.data()) != AclVersion)
        return std::nullopt;
      std::vector<AclEntry> acl;
      int owner = 0, group = 0, others = 0, masks = 0, named = 0;
      for (std::size_t at = AclHeaderSize; at < bytes.size(); at += AclEntrySize)
      {
        AclEntry entry;
        entry.tag = ReadLittleEndian<std::uint16_t>(bytes.data() + at);
        entry.permissions = ReadLittleEndian<std::uint16_t>(bytes.data() + at + 2);
        entry.id = ReadLittleEndian<std::uint32_t>(bytes.data() + at + 4);
        if (entry.permissions > 7)
          return std::nullopt;
        switch (entry.tag)
        {
          case UserObj:
            ++owner;
            break;
          case GroupObj:
            ++group;
            break;
          case Other:
            ++others;
            break;
          case Mask:
            ++masks;
            break;
          case User:
          case Group:
            ++named;
            if (entry.id != UnmappedId && std::any_of(acl.begin(), acl.end(), [&](const AclEntry& earlier) {
                  return earlier.tag == entry.tag && earlier.id == entry.id;
                }))
              return std::nullopt;
            break;
          default:
            return std::nullopt;
        }
        acl.push_back(entry);
      }
      if (owner != 1 || group != 1 || others != 1 || masks > 1 || (named > 0 && masks == 0))
        return std::nullopt;
      return acl;
    }

    std::string FormatAcl(const std::vector<AclEntry>& acl)
    {
      std::string bytes;
      AppendLittleEndian(bytes, AclVersion);
      for (const AclEntry& entry : acl)
      {
        AppendLittleEndian(bytes, entry.tag);
        AppendLittleEndian(bytes, entry.permissions);
        AppendLittleEndian(bytes, entry.id);
      }
      return bytes;
    }

    std::optional<Access> Of(const std::string& path)
    {
      struct stat status;
      if (lstat(path.c_str(), &status) != 0)
        return std::nullopt;
      Access access{status.st_uid, status.st_gid, static_cast<mode_t>(status.st_mode & 07777), {}};
      std::string bytes;
      for (;;)
      {
        const ssize_t size = lgetxattr(path.c_str(), AclAttribute, nullptr, 0);
        if (size < 0)
        {
          // No ACL, or none on this file system: the bits say it all.
          if (errno == ENODATA || errno == EOPNOTSUPP)
            return access;
          return std::nullopt;
        }
        bytes.resize(static_cast<std::size_t>(size));
        const ssize_t read = lgetxattr(path.c_str(), AclAttribute, bytes.data(), bytes.size());
        if (read >= 0)
        {
          bytes.resize(static_cast<std::size_t>(read));
          break;
        }
        // Grown since its size was asked: ask again.
        if (errno != ERANGE)
          return std::nullopt;
      }
      const auto acl = ParseAcl(bytes);
      if (!acl)
      {
        errno = EINVAL;
        return std::nullopt;
      }
      // Three entries say no more than the permission bits.
      if (acl->size() > 3)
        access.acl = *acl;
      return access;
    }

    bool LetsMoreIn(const Access& replacement, const Access& replaced, uid_t writer)
    {
      const Classes now = ClassesOf(replacement);
      const Classes before = ClassesOf(replaced);
      // The old file's owner, unless the new file names it, may be among its group or others.
      const bool ownerNamed = replacement.owner == replaced.owner || Find(now.users, replaced.owner);
      // What the old file's named users surely could do, of those the new file does not name
      // (who may be among its group or others).
      std::uint16_t namedBefore = ownerNamed ? 7 : before.owner;
      for (const auto& [user, may] : before.users)
        if (!Find(now.users, user) && user != replacement.owner)
          namedBefore &= may;
      // What a user who is neither the owner nor named surely could do, in whatever groups.
      const std::uint16_t unnamed = before.others & before.group & Common(before.groups);
      // What a user among the new file's others surely could do: a user in none of the new
      // file's groups may be in any other group of the old file.
      const auto inNewGroups = [&](std::uint32_t group) {
        return group == replacement.group || Find(now.groups, group);
      };
      std::uint16_t others = before.others & (inNewGroups(replaced.group) ? 7 : before.group);
      for (const auto& [group, may] : before.groups)
        if (!inNewGroups(group))
          others &= may;
      const auto beforeOfUser = [&](std::uint32_t user) -> std::uint16_t {
        if (user == replaced.owner)
          return before.owner;
        // Any user the namespace does not map: one the old file named so, or none.
        if (user == UnmappedId)
          return unnamed & CommonUnmapped(before.users);
        const std::uint16_t* named = Find(before.users, user);
        return named ? *named : unnamed;
      };
      // A member of a group of the new file: of the old file's entries, those of that group
      // (the owning group's and a named one, which its members both match) at least.
      const auto beforeOfMember = [&](std::uint32_t group) -> std::uint16_t {
        const std::uint16_t* entry = Find(before.groups, group);
        if (group != replaced.group && !entry)
          return namedBefore & unnamed;
        return namedBefore & ((group == replaced.group ? before.group : 0) | (entry ? *entry : 0));
      };
      const auto exceeds = [](std::uint16_t may, std::uint16_t mayBefore) { return (may & ~mayBefore & 7) != 0; };
      const auto counts = [&](std::uint32_t user) { return user != writer && user != 0; };

      if (replacement.owner != replaced.owner && counts(replacement.owner) &&
          exceeds(now.owner, beforeOfUser(replacement.owner)))
        return true;
      for (const auto& [user, may] : now.users)
        if (counts(user) && exceeds(may, beforeOfUser(user)))
          return true;
      if (exceeds(now.group, beforeOfMember(replacement.group)))
        return true;
      for (const auto& [group, may] : now.groups)
        if (exceeds(may, beforeOfMember(group)))
          return true;
      return exceeds(now.others, namedBefore & others);
    }

    mode_t PlainModeWithin(const Access& access)
    {
      const Classes classes = ClassesOf(access);
      const std::uint16_t group = classes.group & Common(classes.users);
      const std::uint16_t others = group & classes.others & Common(classes.groups);
      return static_cast<mode_t>((classes.owner << 6) | (group << 3) | others);
    }

    bool NamesOneUser(uid_t owner)
    {
      return owner != NumberIn("/proc/sys/kernel/overflowuid", 65534) || MapsEveryUser();
    }
  }
}
