// Who may read a file, told from its permission bits and its access ACL.
#include "mitkFileAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A named namespace of its own: a using-directive here must not reach other sources of a unity
// build.
namespace file_access_test
{
  using namespace mitk::FileAccess;

  // The id of entries that name no user or group: the owner's entry, the owning group's entry, the
  // mask and the others' entry.
  constexpr std::uint32_t NoId = 0xffffffffu;
  // Writer has the same id as Owner, so the writer is the file's owner in every case that does not
  // pass another owner.
  constexpr uid_t Owner = 1000, Writer = 1000, Colleague = 1001, Stranger = 1002;
  constexpr gid_t Users = 100, Staff = 50, Admins = 4;

  // An empty ACL means the access rests on owner, group and mode alone.
  Access Plain(mode_t mode, gid_t group = Users, uid_t owner = Owner) { return {owner, group, mode, {}}; }

  // An ACL with the given named entries, the owner's, group's and others' permissions and a
  // mask (whose permissions the group bits of `mode` give).
  Access WithAcl(mode_t mode, std::vector<AclEntry> named, std::uint16_t groupEntry, gid_t group = Users)
  {
    Access access = Plain(mode, group);
    // The owner's entry takes the owner bits of mode: 0640 gives (0640 >> 6) & 7 = 6.
    access.acl = {{UserObj, static_cast<std::uint16_t>((mode >> 6) & 7), NoId}};
    // Named users follow the owner's entry and named groups follow the owning group's entry, the
    // same order as the stored ACL in the first test.
    for (const AclEntry& entry : named)
      if (entry.tag == User)
        access.acl.push_back(entry);
    access.acl.push_back({GroupObj, groupEntry, NoId});
    for (const AclEntry& entry : named)
      if (entry.tag == Group)
        access.acl.push_back(entry);
    // A mask is added even without named entries. For WithAcl(0640, ..., 0) the mask is 4 while
    // the owning group's own entry is 0, so the group bits in mode are not what the group may do.
    access.acl.push_back({Mask, static_cast<std::uint16_t>((mode >> 3) & 7), NoId});
    access.acl.push_back({Other, static_cast<std::uint16_t>(mode & 7), NoId});
    return access;
  }

  // Formats a valid ACL and overwrites its first byte with version, giving bytes that differ from
  // a valid ACL only there.
  std::string Bytes(std::uint32_t version, const std::vector<AclEntry>& entries)
  {
    std::string bytes = FormatAcl(entries);
    bytes[0] = static_cast<char>(version);
    return bytes;
  }

  TEST(FileAccessTest, AclsReadAsTheSystemStoresThemAndRefuseOtherBytes)
  {
    const std::vector<AclEntry> shared = {{UserObj, 6, NoId}, {User, 4, Colleague}, {GroupObj, 0, NoId},
                                          {Mask, 4, NoId},    {Other, 0, NoId}};
    // As the system gave it for "-rw-r-----+" with "user:1001:r--".
    const std::string stored("\x02\x00\x00\x00"
                             "\x01\x00\x06\x00\xff\xff\xff\xff"
                             "\x02\x00\x04\x00\xe9\x03\x00\x00"
                             "\x04\x00\x00\x00\xff\xff\xff\xff"
                             "\x10\x00\x04\x00\xff\xff\xff\xff"
                             "\x20\x00\x00\x00\xff\xff\xff\xff",
                             44);
    // Parsing these bytes must give the entries, and formatting the entries must give exactly
    // these bytes.
    ASSERT_EQ(ParseAcl(stored), shared);
    EXPECT_EQ(FormatAcl(shared), stored);
    // As a sandbox shows a file shared with two users it does not map.
    const std::vector<AclEntry> unmapped = {{UserObj, 6, NoId}, {User, 4, UnmappedId}, {User, 0, UnmappedId},
                                            {GroupObj, 0, NoId}, {Group, 4, UnmappedId}, {Group, 6, UnmappedId},
                                            {Mask, 6, NoId},     {Other, 0, NoId}};
    // Entries with UnmappedId may repeat and must survive the round trip, whereas a real user
    // named twice is refused below.
    EXPECT_EQ(ParseAcl(FormatAcl(unmapped)), unmapped);

    const struct
    {
      const char* what;
      std::string bytes;
    } refused[] = {
      {"nothing", ""},
      {"another version", Bytes(1, shared)},
      {"a cut entry", stored.substr(0, stored.size() - 3)},
      {"an unknown tag", FormatAcl({{UserObj, 6, NoId}, {0x40, 4, 7}, {GroupObj, 0, NoId}, {Other, 0, NoId}})},
      {"permissions beyond rwx", FormatAcl({{UserObj, 8, NoId}, {GroupObj, 0, NoId}, {Other, 0, NoId}})},
      {"no owner", FormatAcl({{GroupObj, 0, NoId}, {Other, 0, NoId}})},
      {"two others", FormatAcl({{UserObj, 6, NoId}, {GroupObj, 0, NoId}, {Other, 0, NoId}, {Other, 4, NoId}})},
      {"a user named twice", FormatAcl({{UserObj, 6, NoId}, {User, 4, Colleague}, {User, 0, Colleague},
                                        {GroupObj, 0, NoId},
                                        {Mask, 4, NoId}, {Other, 0, NoId}})},
      {"named without a mask",
       FormatAcl({{UserObj, 6, NoId}, {User, 4, Colleague}, {GroupObj, 0, NoId}, {Other, 0, NoId}})},
    };
    // Each refused input must give a result that tests false; the label says which case failed.
    for (const auto& c : refused)
      EXPECT_FALSE(ParseAcl(c.bytes)) << c.what;
  }

  // A file saved over another lets no one in whom the other shut out: the owner aside (who may
  // change the permissions anyway) and the user who wrote it.
  TEST(FileAccessTest, AReplacementLetsMoreInWhenAnyUserMayDoMoreWithIt)
  {
    // The colleague and the owner may read it; the owning group's entry is 0 under a mask of 4.
    const Access sharedWithColleague = WithAcl(0640, {{User, 4, Colleague}}, 0);
    // Everyone may read it except the stranger, who is named with no permissions.
    const Access closedToStranger = WithAcl(0644, {{User, 0, Stranger}}, 4);
    // more says whether the replacement lets a user other than the owner and Writer do something
    // the replaced file denied. Plain(0640) over sharedWithColleague is true: its group bits give
    // the owning group the read that the ACL's group entry of 0 withheld. Plain(0600) over
    // closedToStranger is false, since its others' bits are 0, like the stranger's entry.
    const struct
    {
      const char* what;
      Access replacement;
      Access replaced;
      bool more;
    } cases[] = {
      {"the same bits", Plain(0644), Plain(0644), false},
      {"narrower", Plain(0600), Plain(0644), false},
      {"the owner may do more", Plain(0700), Plain(0400), false},
      {"readable by others", Plain(0644), Plain(0640), true},
      {"writable by the group", Plain(0660), Plain(0640), true},
      {"readable by another group", Plain(0640, Admins), Plain(0640, Users), true},
      {"the user's group without the group's bits", Plain(0604, Staff), Plain(0664, Admins), false},
      {"the same ACL", sharedWithColleague, sharedWithColleague, false},
      {"the same ACL shutting a user out", closedToStranger, closedToStranger, false},
      {"the same ACL naming groups", WithAcl(0771, {{User, 5, 5}, {Group, 6, Staff}, {Group, 0, Admins}}, 5),
       WithAcl(0771, {{User, 5, 5}, {Group, 6, Staff}, {Group, 0, Admins}}, 5), false},
      {"a group named no more", Plain(0604), WithAcl(0644, {{Group, 0, Admins}}, 4), true},
      {"the owning group named too", WithAcl(0670, {{Group, 2, Users}}, 0), WithAcl(0670, {{Group, 2, Users}}, 0),
       false},
      {"the owner named too", WithAcl(0140, {{User, 4, Owner}}, 0), WithAcl(0140, {{User, 4, Owner}}, 0), false},
      {"the mask as the group's bits", Plain(0640), sharedWithColleague, true},
      {"the ACL lost, bits kept", Plain(0644), closedToStranger, true},
      {"the ACL lost, the bits within it", Plain(0600), closedToStranger, false},
      {"a colleague given more", WithAcl(0660, {{User, 6, Colleague}}, 0), sharedWithColleague, true},
      {"a colleague who was only another", WithAcl(0640, {{User, 4, Colleague}}, 0), Plain(0600), true},
      {"a named group for the owning group's members", WithAcl(0640, {{Group, 4, Users}}, 0, Staff), Plain(0640),
       false},
      {"a named group of strangers", WithAcl(0640, {{Group, 4, Admins}}, 0), Plain(0640), true},
      {"the superuser named", WithAcl(0600, {{User, 7, 0}}, 0), Plain(0600), false},
      {"the writer named", WithAcl(0600, {{User, 6, Writer}}, 0), Plain(0600, Users, 2000), false},
      {"the old owner among the others", Plain(0604, Users, Writer), Plain(0600, Users, 2000), true},
      {"the old owner shut out", Plain(0600, Users, Writer), Plain(0600, Users, 2000), false},
      {"users a sandbox does not map left out",
       WithAcl(0640, {}, 0), WithAcl(0640, {{User, 4, UnmappedId}, {User, 4, UnmappedId}}, 0), false},
      {"users a sandbox does not map, who were shut out, left out",
       WithAcl(0644, {}, 4), WithAcl(0644, {{User, 0, UnmappedId}, {User, 0, UnmappedId}}, 4), true},
      {"an unmapped user, who may be another one",
       WithAcl(0644, {{User, 4, UnmappedId}}, 4), WithAcl(0644, {{User, 0, UnmappedId}, {User, 4, UnmappedId}}, 4),
       true},
      {"a group a sandbox does not map, which was shut out, left out",
       WithAcl(0644, {}, 4), WithAcl(0644, {{Group, 0, UnmappedId}}, 4), true},
    };
    // Writer is passed as the user saving the replacement; with the default owner it is also the
    // owner.
    for (const auto& c : cases)
      EXPECT_EQ(LetsMoreIn(c.replacement, c.replaced, Writer), c.more) << c.what;
  }

  TEST(FileAccessTest, ThePlainBitsWithinAnAclLetNoOneDoMore)
  {
    const struct
    {
      const char* what;
      Access access;
      mode_t plain;
    } cases[] = {
      {"no ACL", Plain(02750), 0750},
      {"shared with a colleague", WithAcl(0640, {{User, 4, Colleague}}, 0), 0600},
      {"closed to a stranger", WithAcl(0644, {{User, 0, Stranger}}, 4), 0600},
      {"a group given more", WithAcl(0664, {{Group, 4, Staff}}, 6), 0664},
      {"a group given less", WithAcl(0664, {{Group, 0, Staff}}, 6), 0660},
      {"a masked group", WithAcl(0640, {}, 6), 0640},
    };
    for (const auto& c : cases)
    {
      // Bits above rwx are dropped, so 02750 gives 0750. closedToStranger's 0644 gives 0600, and a
      // group entry of 6 under the mask 4 of 0640 stays 4.
      EXPECT_EQ(PlainModeWithin(c.access), c.plain) << c.what;
      // The plain mode, on the same owner and group, must let no one in beyond what the ACL it
      // came from allowed.
      EXPECT_FALSE(LetsMoreIn(Plain(c.plain, c.access.group, c.access.owner), c.access, Writer)) << c.what;
    }
  }
}
