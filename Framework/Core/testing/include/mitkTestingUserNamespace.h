#pragma once

#include <itkThreadPool.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace mitk::test
{
  namespace UserNamespaceDetail
  {
    // The toolkit's thread pool, which starts its threads again in a forked child
    // (pthread_atfork): stopped while the process takes new namespaces, which the system grants
    // a process without other threads only.
    struct ItkThreadPoolPause : itk::ThreadPool
    {
      static void Stop()
      {
        GetInstance();
        PrepareForFork();
      }
      static void Start() { ResumeFromFork(); }
    };

    inline bool WriteAll(const char* path, const std::string& text)
    {
      const int file = ::open(path, O_WRONLY | O_CLOEXEC);
      if (file < 0)
        return false;
      const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      return ::close(file) == 0 && written;
    }
  }

  // Makes this process (a forked child, running no thread but the toolkit's pool) enter a user
  // namespace of its own, and the namespaces of `others` (CLONE_NEWNS, say), which it cannot
  // leave. The namespace maps only its user and its group onto themselves, as a sandbox
  // (Flatpak, toolbox) does: every other user and group shows as unmapped. "" once there, else
  // why not, for the test to skip with.
  inline std::string EnterUserNamespace(int others = 0)
  {
    const std::string user = std::to_string(::geteuid());
    const std::string group = std::to_string(::getegid());
    UserNamespaceDetail::ItkThreadPoolPause::Stop();
    const bool unshared = ::unshare(CLONE_NEWUSER | others) == 0;
    const int error = errno;
    UserNamespaceDetail::ItkThreadPoolPause::Start();
    if (!unshared)
      return std::string("no user namespace of its own can be made (") + std::strerror(error) + ")";
    if (!UserNamespaceDetail::WriteAll("/proc/self/uid_map", user + " " + user + " 1\n") ||
        !UserNamespaceDetail::WriteAll("/proc/self/setgroups", "deny") ||
        !UserNamespaceDetail::WriteAll("/proc/self/gid_map", group + " " + group + " 1\n"))
      return std::string("the user and group cannot be mapped in the namespace (") + std::strerror(errno) + ")";
    return std::string();
  }
}
