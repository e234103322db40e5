#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mitk::test
{
  // A child process, killed and reaped when it goes.
  struct ChildProcess
  {
    pid_t pid = -1;
    void Kill()
    {
      if (pid > 0)
      {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      pid = -1;
    }
    ~ChildProcess() { Kill(); }
  };

  // How work run in a child process ended: what it returned, and how the child ended ("" when
  // it returned, else "signal <n>", "exit <n>" or "still running after <n> s").
  struct ChildRun
  {
    std::string output;
    std::string ended;
  };

  // Runs the work in a forked child process, which hands what the work returns to this one;
  // a crash or a hang of the work ends only the child (killed after `seconds`). Under
  // AddressSanitizer the child then checks for leaks and ends with exit 23 when it finds one.
  inline ChildRun RunInChild(const std::function<std::string()>& work, int seconds = 30)
  {
    int channel[2];
    if (pipe(channel) != 0)
      return {"", "no pipe"};
    // What waits to be written would be written by the child too.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0)
    {
      close(channel[0]);
      const std::string answer = work();
      for (std::size_t done = 0; done < answer.size();)
      {
        const ssize_t written = write(channel[1], answer.data() + done, answer.size() - done);
        if (written <= 0)
          _exit(4);
        done += static_cast<std::size_t>(written);
      }
      close(channel[1]);
#if defined(__SANITIZE_ADDRESS__)
      _exit(__lsan_do_recoverable_leak_check() ? 23 : 0);
#else
      _exit(0);
#endif
    }
    close(channel[1]);
    if (child < 0)
    {
      close(channel[0]);
      return {"", "no child"};
    }
    fcntl(channel[0], F_SETFL, O_NONBLOCK);
    ChildRun run;
    const auto drain = [&] {
      char buffer[1 << 16];
      ssize_t got;
      while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(got));
    };
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (drain(); waitpid(child, &status, WNOHANG) != child; drain())
    {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds))
      {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        close(channel[0]);
        return {run.output, "still running after " + std::to_string(seconds) + " s"};
      }
      usleep(200);
    }
    drain();
    close(channel[0]);
    if (WIFSIGNALED(status))
      run.ended = "signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
      run.ended = "exit " + std::to_string(WEXITSTATUS(status));
    return run;
  }

  // The user and groups a test plays when it needs a user who is not the superuser: "nobody",
  // whose own group is "nogroup", and who also belongs to "users" but not to "adm".
  struct PlainUser
  {
    static constexpr uid_t Id = 65534;
    static constexpr gid_t OwnGroup = 65534;
    static constexpr gid_t OtherGroup = 100;
    static constexpr gid_t ForeignGroup = 4;

    // Makes this process that user (for good); false when it cannot.
    static bool Become()
    {
      const gid_t groups[] = {OtherGroup};
      return setgroups(1, groups) == 0 && setgid(OwnGroup) == 0 && setuid(Id) == 0;
    }
  };

  // A group the running user may give a file of theirs other than the one their new files get
  // (the effective group): "users" for the superuser, else another group the user belongs to;
  // the effective group itself when the user belongs to no other.
  inline gid_t GroupToGive()
  {
    if (geteuid() == 0)
      return PlainUser::OtherGroup;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0 && getgroups(count, groups.data()) == count)
      for (const gid_t group : groups)
        if (group != getegid())
          return group;
    return getegid();
  }

  // A file of the user's of that mode and group, and the mode and group it has once the user
  // saved over it: the same where the user belongs to its group; else the user's own group,
  // without the group's permissions.
  struct ReplacedAccess
  {
    mode_t mode;
    gid_t group;
    mode_t kept;
    gid_t keptGroup;
  };

  inline const ReplacedAccess ReplacedAccesses[] = {
    {0600, PlainUser::OwnGroup, 0600, PlainUser::OwnGroup},
    {0640, PlainUser::OtherGroup, 0640, PlainUser::OtherGroup},
    {0660, PlainUser::OtherGroup, 0660, PlainUser::OtherGroup},
    {02750, PlainUser::OtherGroup, 02750, PlainUser::OtherGroup},
    {0644, PlainUser::OwnGroup, 0644, PlainUser::OwnGroup},
    {0640, PlainUser::ForeignGroup, 0600, PlainUser::OwnGroup},
    {0664, PlainUser::ForeignGroup, 0604, PlainUser::OwnGroup},
  };
}
