/*
 * Provides process-wide logging through one lazily built state: a recursive mutex, the registered
 * backends, and the console and debug switches. A LogStream hands its text to DispatchLogMessage
 * when it is destroyed. Under the lock, DispatchLogMessage prints to standard output and then
 * passes the message to each backend; debug messages print only when debug logging is on.
 * ScopedLogCapture is a backend that registers itself for its lifetime and collects the messages.
 * It can mute the console and puts the old console switch back when it ends.
 */
#include "mitkLog.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace
{
  struct LogState
  {
    // The mutex is recursive because backends run with it held, so a backend may log or unregister
    // itself on the same thread without deadlock.
    std::recursive_mutex mutex;
    std::vector<mitk::LogBackend*> backends;
    std::atomic<bool> console{true};
    // Debug output starts enabled when a certain environment variable exists, whatever its value,
    // even an empty one.
    std::atomic<bool> debug{std::getenv("AXONEL_DEBUG_LOG") != nullptr};
  };

  LogState& State()
  {
    // A function-local static is built on first use, and its initialization is thread-safe.
    static LogState state;
    return state;
  }
}

namespace mitk
{
  const char* LogLevelName(LogLevel level)
  {
    switch (level)
    {
      case LogLevel::Debug: return "DEBUG";
      case LogLevel::Info: return "INFO";
      case LogLevel::Warn: return "WARNING";
      case LogLevel::Error: return "ERROR";
      case LogLevel::Fatal: return "FATAL";
    }
    // This is reached only for values outside the enumerators and yields an empty name.
    return "";
  }

  void RegisterLogBackend(LogBackend* backend)
  {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // Duplicates are kept, so a backend registered twice receives each message twice;
    // unregistering removes every copy.
    State().backends.push_back(backend);
  }

  void UnregisterLogBackend(LogBackend* backend)
  {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    auto& b = State().backends;
    b.erase(std::remove(b.begin(), b.end(), backend), b.end());
  }

  void SetConsoleLogEnabled(bool enabled) { State().console = enabled; }
  void SetDebugLogEnabled(bool enabled) { State().debug = enabled; }
  bool IsDebugLogEnabled() { return State().debug; }

  void DispatchLogMessage(const LogMessage& message)
  {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (state.console && (message.level != LogLevel::Debug || state.debug))
    {
      std::cout << '[' << LogLevelName(message.level) << ']';
      if (!message.category.empty())
        std::cout << '[' << message.category << ']';
      std::cout << ' ' << message.text << std::endl;
    }
    // The list is copied so that a backend may unregister itself while the loop runs over the
    // copy.
    const auto backends = state.backends; // a backend may unregister itself
    for (auto* backend : backends)
      backend->ProcessMessage(message);
  }

  LogStream::~LogStream()
  {
    DispatchLogMessage(LogMessage{m_Level, m_Category, m_Stream.str(), m_File, m_Line});
  }

  // The console switch is saved before muting, so nested captures restore it correctly when they
  // end in reverse order.
  ScopedLogCapture::ScopedLogCapture(bool alsoToConsole) : m_OldConsole(State().console)
  {
    if (!alsoToConsole)
      State().console = false;
    RegisterLogBackend(this);
  }

  ScopedLogCapture::~ScopedLogCapture()
  {
    UnregisterLogBackend(this);
    State().console = m_OldConsole;
  }

  // This needs no lock of its own because dispatch already holds the state mutex.
  void ScopedLogCapture::ProcessMessage(const LogMessage& message)
  {
    m_Messages.push_back(message);
  }

  std::vector<LogMessage> ScopedLogCapture::Messages() const
  {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return m_Messages;
  }

  std::vector<std::string> ScopedLogCapture::Lines() const
  {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    std::vector<std::string> lines;
    for (const auto& m : m_Messages)
      lines.push_back(m.text);
    return lines;
  }

  std::vector<std::string> ScopedLogCapture::Lines(LogLevel level) const
  {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    std::vector<std::string> lines;
    for (const auto& m : m_Messages)
      if (m.level == level)
        lines.push_back(m.text);
    return lines;
  }

  bool ScopedLogCapture::Contains(const std::string& text) const
  {
    // The text must match a whole message text exactly, at any level.
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  void ScopedLogCapture::Clear()
  {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    m_Messages.clear();
  }
}
