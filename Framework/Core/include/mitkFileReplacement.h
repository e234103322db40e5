#pragma once

// The one way a save replaces a file of the user's: it writes a new file beside the target
// (or into a folder of its own there, made 0700) and renames it over the target once it is
// whole. What the save writes is never readable by more users than the file it replaces,
// and the new file takes that file's group and permissions before it takes its place.

#include <string>
#include <system_error>

namespace mitk
{
  namespace FileReplacement
  {
    // Creates the new file at the path, which must not exist yet (no link is followed), for a
    // save to the target: mode 0600 while a regular file stands at the target, so that no one
    // else may read the new content before it takes that file's permissions; else mode 0666,
    // which the umask reduces as for any new file. The descriptor, open for writing, or -1
    // with errno.
    int CreateNewFile(const std::string& path, const std::string& target);

    // Puts the new file in the target's place: when a regular file stands at the target, the
    // new file first takes its owner and its group where the process may give them (the
    // group: where the user belongs to it), then its permission bits, without the group's
    // when the group could not be given; then the new file is renamed over the target. The
    // error when the permissions could not be given (nothing is renamed then: the new file
    // could be readable by more users than the target) or the rename failed.
    std::error_code Replace(const std::string& newFile, const std::string& target);
  }
}
