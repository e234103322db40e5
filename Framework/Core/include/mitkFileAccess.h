#pragma once

// Who may read, write or run a file: its owner, group, permission bits and access ACL (the
// POSIX ACL the system keeps in the extended attribute "system.posix_acl_access").

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mitk
{
  namespace FileAccess
  {
    // The extended attribute of a file's access ACL.
    constexpr const char* AclAttribute = "system.posix_acl_access";

    // The id an ACL entry shows for a user or group that this process's user namespace (a
    // sandbox) does not map. It may stand for any of them: entries of it name no one in
    // particular, several may stand side by side, and none can be given to a file.
    constexpr std::uint32_t UnmappedId = 0xffffffffu;

    enum AclTag : std::uint16_t
    {
      UserObj = 0x01,
      User = 0x02,
      GroupObj = 0x04,
      Group = 0x08,
      Mask = 0x10,
      Other = 0x20
    };

    // One entry of an ACL: its tag, its permissions (read 4, write 2, execute 1) and, for User
    // and Group, the user or group id.
    struct AclEntry
    {
      std::uint16_t tag = 0;
      std::uint16_t permissions = 0;
      std::uint32_t id = 0xffffffffu;
      bool operator==(const AclEntry& other) const
      {
        return tag == other.tag && permissions == other.permissions && id == other.id;
      }
    };

    struct Access
    {
      uid_t owner = 0;
      gid_t group = 0;
      // The permission bits and the set-id and sticky bits (07777).
      mode_t mode = 0;
      // Empty when the file has no ACL beyond its permission bits.
      std::vector<AclEntry> acl;
    };

    // The entries of the attribute's bytes, as the system stores them (little endian: a version
    // of 2, then eight bytes per entry); nothing for bytes that are not such an ACL (wrong
    // version or size, an unknown tag, an entry missing or twice; entries of UnmappedId may
    // stand side by side).
    std::optional<std::vector<AclEntry>> ParseAcl(std::string_view bytes);

    // The attribute's bytes for the entries.
    std::string FormatAcl(const std::vector<AclEntry>& acl);

    // The access of the file at the path (a link itself, not followed); nothing, with errno,
    // when it cannot be told (its ACL cannot be read, or is no ACL: EINVAL).
    std::optional<Access> Of(const std::string& path);

    // Whether some user other than `writer` (and the superuser) may do with a file of access
    // `replacement` what a file of access `replaced` did not let them do: read, write or
    // execute it. Group memberships are not looked up: a user who may belong to any group
    // counts as one who may belong to none. An entry of UnmappedId may name any user (or
    // group) it may stand for, and is never taken for another such entry.
    bool LetsMoreIn(const Access& replacement, const Access& replaced, uid_t writer);

    // The permission bits (0777) that, on a file of the same owner and group without an ACL,
    // let no user do more than the access lets them: the ACL's named users and groups lose
    // theirs, and the group and others keep only what every user among them may do.
    mode_t PlainModeWithin(const Access& access);

    // Whether the owner id the system shows for a file names that one user: not so for the id
    // that a user namespace shows for every user it does not map (the kernel's overflow id),
    // which may stand for any of them.
    bool NamesOneUser(uid_t owner);
  }
}
