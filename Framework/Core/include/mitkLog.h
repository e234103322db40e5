#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace mitk
{
  enum class LogLevel
  {
    Debug,
    Info,
    Warn,
    Error,
    Fatal
  };

  struct LogMessage
  {
    LogLevel level;
    std::string category;
    std::string text;
    const char* file;
    int line;
  };

  // Receives every log message. The console backend is always present; more can be added.
  class LogBackend
  {
  public:
    virtual ~LogBackend() = default;
    virtual void ProcessMessage(const LogMessage& message) = 0;
  };

  void RegisterLogBackend(LogBackend* backend);
  void UnregisterLogBackend(LogBackend* backend);
  // Console output (standard output); debug messages are printed only when enabled.
  void SetConsoleLogEnabled(bool enabled);
  void SetDebugLogEnabled(bool enabled);
  bool IsDebugLogEnabled();
  void DispatchLogMessage(const LogMessage& message);
  const char* LogLevelName(LogLevel level);

  // Collects one message from stream insertions and dispatches it when destroyed.
  class LogStream
  {
  public:
    LogStream(LogLevel level, const char* file, int line) : m_Level(level), m_File(file), m_Line(line) {}
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    ~LogStream();

    LogStream& operator()(const std::string& category)
    {
      m_Category = category;
      return *this;
    }

    template <class T>
    LogStream& operator<<(const T& value)
    {
      m_Stream << value;
      return *this;
    }
    LogStream& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
      m_Stream << manipulator;
      return *this;
    }

  private:
    LogLevel m_Level;
    const char* m_File;
    int m_Line;
    std::string m_Category;
    std::ostringstream m_Stream;
  };

  // Captures the messages logged while it lives (used by tests); console output is muted
  // unless asked for.
  class ScopedLogCapture : public LogBackend
  {
  public:
    explicit ScopedLogCapture(bool alsoToConsole = false);
    ~ScopedLogCapture() override;
    void ProcessMessage(const LogMessage& message) override;

    std::vector<LogMessage> Messages() const;
    // The texts of the captured messages, optionally of one level only.
    std::vector<std::string> Lines() const;
    std::vector<std::string> Lines(LogLevel level) const;
    bool Contains(const std::string& text) const;
    void Clear();

  private:
    std::vector<LogMessage> m_Messages;
    bool m_OldConsole;
  };
}

#define MITK_DEBUG mitk::LogStream(mitk::LogLevel::Debug, __FILE__, __LINE__)
#define MITK_INFO mitk::LogStream(mitk::LogLevel::Info, __FILE__, __LINE__)
#define MITK_WARN mitk::LogStream(mitk::LogLevel::Warn, __FILE__, __LINE__)
#define MITK_ERROR mitk::LogStream(mitk::LogLevel::Error, __FILE__, __LINE__)
#define MITK_FATAL mitk::LogStream(mitk::LogLevel::Fatal, __FILE__, __LINE__)
