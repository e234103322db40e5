#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

namespace mitk::test
{
  // Makes this process (single-threaded, as a forked child is) enter a user namespace of its
  // own that maps only its user and its group onto themselves, as a sandbox (Flatpak, toolbox)
  // does: every other user and group shows as unmapped. False when the system refuses.
  inline bool EnterUserNamespace()
  {
    const std::string user = std::to_string(geteuid());
    const std::string group = std::to_string(getegid());
    const auto put = [](const char* path, const std::string& text) {
      const int file = open(path, O_WRONLY | O_CLOEXEC);
      const bool done = file >= 0 && write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (file >= 0)
        close(file);
      return done;
    };
    return unshare(CLONE_NEWUSER) == 0 && put("/proc/self/setgroups", "deny") &&
           put("/proc/self/uid_map", user + " " + user + " 1") && put("/proc/self/gid_map", group + " " + group + " 1");
  }
}
