#pragma once

#include <mitkAbstractFileWriter.h>
#include <mitkException.h>

#include <string>

namespace mitk
{
  // The writer's input as T; throws mitk::Exception, before any file is touched, when it is
  // none ("what" names the file kind, e.g. "a TrackVis file").
  template <class T>
  const T* InputAs(const AbstractFileWriter& writer, const char* what, const char* requirement)
  {
    const auto* input = dynamic_cast<const T*>(writer.GetInput());
    if (!input)
      mitkThrow() << "Cannot write " << (writer.GetInput() ? writer.GetInput()->GetNameOfClass() : "missing")
                  << " data as " << what << ": " << requirement;
    return input;
  }

  // The target of one fiber write: the final path (the writer's output location, with the
  // default extension appended when it has none) and a new temporary file beside the file it
  // names (where its links lead) that the format code writes, readable by no more users than a
  // file it replaces. Commit puts the temporary file in that file's place, with the owner,
  // group and access of a file it replaces (FileReplacement); without a commit the temporary
  // file is removed, so a failed write never touches an existing file.
  class FiberOutputFile
  {
  public:
    // Checks the framework's stream (when it supplied one), fixes the writer's output
    // location and creates the temporary file; throws mitk::Exception naming the path and the
    // reason when it cannot ("Stream not good. ..." but for links leading nowhere and paths
    // too long for the temporary file).
    FiberOutputFile(AbstractFileWriter& writer, const std::string& defaultExtension);
    ~FiberOutputFile();
    FiberOutputFile(const FiberOutputFile&) = delete;
    FiberOutputFile& operator=(const FiberOutputFile&) = delete;

    const std::string& GetPath() const { return m_Path; }
    const std::string& GetTemporaryPath() const { return m_TemporaryPath; }
    // Throws mitk::Exception naming the path when the file cannot take its place.
    void Commit();

  private:
    std::string m_Path;
    std::string m_Target;
    std::string m_TemporaryPath;
    bool m_Committed = false;
  };
}
