#pragma once

#include <string>

namespace mitk
{
  class AbstractFileWriter;

  // The target of one fiber write: the final path (the writer's output location, with the
  // default extension appended when it has none) and a new temporary file beside it that the
  // format code writes. Commit renames the temporary file over the final path; without a
  // commit the temporary file is removed, so a failed write never touches an existing file.
  class FiberOutputFile
  {
  public:
    // Checks the framework's stream (when it supplied one), fixes the writer's output
    // location and creates the temporary file; throws mitk::Exception "Stream not good. ..."
    // naming the path and the reason when it cannot.
    FiberOutputFile(AbstractFileWriter& writer, const std::string& defaultExtension);
    ~FiberOutputFile();
    FiberOutputFile(const FiberOutputFile&) = delete;
    FiberOutputFile& operator=(const FiberOutputFile&) = delete;

    const std::string& GetPath() const { return m_Path; }
    const std::string& GetTemporaryPath() const { return m_TemporaryPath; }
    // Throws mitk::Exception naming the path when the rename fails.
    void Commit();

  private:
    std::string m_Path;
    std::string m_TemporaryPath;
    bool m_Committed = false;
  };
}
