#pragma once

#include "mitkTestingChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace mitk::test
{
  // The lines of the text (a watch's report, say) that hold the part, in their order.
  inline std::string LinesWith(const std::string& text, const std::string& part)
  {
    std::istringstream lines(text);
    std::string found;
    for (std::string line; std::getline(lines, line);)
      if (line.find(part) != std::string::npos)
        found += line + "\n";
    return found;
  }

  // A child process told of each open of a file or folder in the folders, and of the folders
  // themselves, before the open goes on (fanotify's permission events, which take
  // CAP_SYS_ADMIN): it runs the callback with the path ("#" and a number, and " (deleted)",
  // for a file without a name yet) and the opened file, and lets the open go on. The callback
  // runs in that child, so it sees the test's objects as they were at Start; it must open
  // nothing in the folders, whose opens would wait for itself.
  class OpenWatch
  {
  public:
    using Callback = std::function<std::string(const std::filesystem::path& path, int file)>;

    OpenWatch() = default;
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() { Stop(); }

    // Starts watching; why it cannot, when it cannot.
    std::string Start(const std::vector<std::filesystem::path>& folders, const Callback& onOpen)
    {
      const int watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
      if (watch < 0)
        return std::string("no fanotify here: ") + std::strerror(errno);
      for (const auto& folder : folders)
        if (fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD | FAN_ONDIR, AT_FDCWD,
                          folder.c_str()) != 0)
        {
          const std::string reason = std::string("no permission events here: ") + std::strerror(errno);
          close(watch);
          return reason;
        }
      int stop[2], report[2];
      if (pipe2(stop, O_CLOEXEC) != 0)
      {
        close(watch);
        return "no pipe";
      }
      if (pipe2(report, O_CLOEXEC) != 0)
      {
        close(watch);
        close(stop[0]);
        close(stop[1]);
        return "no pipe";
      }
      m_Child.pid = fork();
      if (m_Child.pid == 0)
      {
        close(stop[1]);
        close(report[0]);
        Watch(watch, stop[0], report[1], onOpen);
      }
      // Only the child may hold the watch: opens wait for it while anyone does.
      close(watch);
      close(stop[0]);
      close(report[1]);
      if (m_Child.pid < 0)
      {
        close(stop[1]);
        close(report[0]);
        return "no child";
      }
      m_Stop = stop[1];
      m_Report = report[0];
      return std::string();
    }

    // Ends the watch; the lines its callbacks returned, each once, sorted.
    std::string Stop()
    {
      if (m_Stop < 0)
        return std::string();
      close(m_Stop);
      m_Stop = -1;
      std::string lines;
      char buffer[4096];
      for (ssize_t got; (got = read(m_Report, buffer, sizeof(buffer))) > 0;)
        lines.append(buffer, static_cast<std::size_t>(got));
      close(m_Report);
      m_Report = -1;
      waitpid(m_Child.pid, nullptr, 0);
      m_Child.pid = -1;
      return lines;
    }

  private:
    [[noreturn]] static void Watch(int watch, int stop, int report, const Callback& onOpen)
    {
      std::set<std::string> lines;
      pollfd polled[] = {{watch, POLLIN, 0}, {stop, POLLIN, 0}};
      for (;;)
      {
        if (poll(polled, 2, -1) < 0)
        {
          if (errno == EINTR)
            continue;
          break;
        }
        if (polled[1].revents)
          break;
        alignas(fanotify_event_metadata) char events[4096];
        const ssize_t size = read(watch, events, sizeof(events));
        auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
        for (ssize_t left = size; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left))
        {
          char path[PATH_MAX] = {};
          const std::string self = "/proc/self/fd/" + std::to_string(event->fd);
          if (readlink(self.c_str(), path, sizeof(path) - 1) < 0)
            path[0] = 0;
          std::istringstream returned(onOpen(path, event->fd));
          for (std::string line; std::getline(returned, line);)
            lines.insert(line + "\n");
          const fanotify_response allow{event->fd, FAN_ALLOW};
          if (write(watch, &allow, sizeof(allow)) != sizeof(allow))
            _exit(1);
          close(event->fd);
        }
      }
      for (const auto& line : lines)
        if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
          _exit(1);
      _exit(0);
    }

    ChildProcess m_Child;
    int m_Stop = -1;
    int m_Report = -1;
  };
}
