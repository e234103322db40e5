// Feeds the input to the reader of a file's access ACL, as the system would hand its bytes;
// what it reads must write back to the same bytes, and the plain permission bits within it
// must let no one do more than it does.
#include <mitkFileAccess.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace mitk::FileAccess;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto acl = ParseAcl(bytes);
  if (!acl)
    return 0;
  if (FormatAcl(*acl) != bytes)
    std::abort();
  const Access access{1000, 100, 0, *acl};
  const Access plain{1000, 100, PlainModeWithin(access), {}};
  // Entries of the unmapped id may each stand for another user: only an ACL without them is
  // surely the same.
  const bool unmapped = std::any_of(acl->begin(), acl->end(), [](const AclEntry& entry) {
    return entry.id == UnmappedId && (entry.tag == User || entry.tag == Group);
  });
  if (LetsMoreIn(plain, access, 2000) || (!unmapped && LetsMoreIn(access, access, 2000)))
    std::abort();
  return 0;
}
