#pragma once

// The one way a save replaces a file of the user's: it writes a new file beside the file it
// replaces (or into a folder of its own there, made 0700) and renames it over that file once
// it is whole. What the save writes is never readable by more users than the file it replaces,
// and the new file takes that file's owner, group, permissions and access ACL before it takes
// its place. A save through a symbolic link writes into the file the link leads to, and the
// link stays; links are followed as the system's protected links allow, whatever the
// machine's own setting.

#include <string>

namespace mitk
{
  namespace FileReplacement
  {
    // The file a save to the path replaces or creates: the path with every symbolic link on
    // it followed, its folders included (a link to no file: the file it names, made in its
    // folder). "" when the links lead nowhere a file can be saved, with the reason in words in
    // `refusal` ("it is a link to \"<file>\", whose folder does not exist"; links that lead in
    // a circle; a link that the system's protected links do not let the user follow: in a
    // folder that is sticky and that others may write, one that neither the user nor the
    // folder's owner owns). Where the path cannot be walked (a folder missing or closed to
    // the user), the path as given, for the save to meet and name the failure.
    std::string ResolveTarget(const std::string& path, std::string& refusal);

    // Creates the new file at the path, which must not exist yet (no link is followed), for a
    // save to the target (as ResolveTarget gives it): mode 0600 while a regular file stands at
    // the target, so that no one else may read the new content before it takes that file's
    // access; else mode 0666, which the umask reduces as for any new file. The descriptor,
    // open for writing, or -1 with errno.
    int CreateNewFile(const std::string& path, const std::string& target);

    // Puts the new file in the target's place (as ResolveTarget gives it). When a regular file
    // stands there, another user's in a sticky folder (as /tmp) is refused, as the system
    // refuses to replace it, unless the user owns the folder or is the superuser; else the new
    // file first takes its owner and its group where the process may
    // give them (the group: where the user belongs to it), its permission bits and its access
    // ACL, or none when it has none; without the group, the group's permissions go (with an
    // ACL: the owning group's entry, while its mask keeps what the named users and groups may
    // do). Where the file system refuses any of these, or the ACL names users or groups that
    // the process's user namespace does not map (which no file can be given), the new file
    // goes on only when it lets no user do more than the replaced file did
    // (FileAccess::LetsMoreIn), a warning naming the target said; an ACL that cannot be given
    // falls back on the permission bits within it. Then the
    // new file is renamed over the target. "" once done; else, with nothing renamed, why not in
    // words, to follow "Could not save \"<target>\": ".
    std::string Replace(const std::string& newFile, const std::string& target);
  }
}
