/*
 * Gives a fiber writer a temporary file beside its real target and puts that file in the target's
 * place only on request. The constructor checks the framework's stream and fixes the output
 * location, appending the default extension and writing it back into the writer. It then resolves
 * the final target through FileReplacement and creates an empty temporary file beside it. The
 * format code writes to GetTemporaryPath, and Commit then replaces the target. The destructor
 * removes the temporary file unless a Commit succeeded, so calls must run: construct, write,
 * Commit.
 */
#include "mitkFiberOutputFile.h"

#include <mitkAbstractFileWriter.h>
#include <mitkException.h>
#include <mitkFileReplacement.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace mitk
{
  namespace
  {
    // Creates a new empty file beside the target, readable by no more users than the file it
    // replaces (FileReplacement); "" on failure, with errno set.
    std::string CreateTemporaryBeside(const fs::path& target)
    {
      // Up to 50 random names are tried, and only a name clash (EEXIST) leads to another try.
      std::random_device device;
      for (int attempt = 0; attempt < 50; ++attempt)
      {
        std::ostringstream name;
        name << "." << target.filename().string() << "." << std::hex << device() << ".tmp";
        const fs::path candidate = target.parent_path() / name.str();
        const int fd = FileReplacement::CreateNewFile(candidate.string(), target.string());
        if (fd >= 0)
        {
          ::close(fd);
          return candidate.string();
        }
        // Any other creation error ends the search at once, with the caller seeing that errno.
        if (errno != EEXIST)
          return std::string();
      }
      // After 50 clashes errno is set to EEXIST, so the constructor's message still gives a
      // reason.
      errno = EEXIST;
      return std::string();
    }
  }

  FiberOutputFile::FiberOutputFile(AbstractFileWriter& writer, const std::string& defaultExtension)
  {
    // The stream is checked only when the framework supplied one; a plain file location skips
    // this.
    if (std::ostream* stream = writer.GetOutputStream(); stream && !stream->good())
      mitkThrow() << "Stream not good.";
    m_Path = writer.GetOutputLocation();
    if (m_Path.empty())
      mitkThrow() << "Stream not good. No output file was given.";
    if (fs::path(m_Path).extension().empty())
    {
      m_Path += defaultExtension;
      // The writer is told the extended path, so its output location matches the file actually
      // written.
      writer.SetOutputLocation(m_Path);
    }
    std::string refusal;
    m_Target = FileReplacement::ResolveTarget(m_Path, refusal);
    if (m_Target.empty())
      mitkThrow() << "Cannot write \"" << m_Path << "\": " << refusal;
    m_TemporaryPath = CreateTemporaryBeside(fs::path(m_Target));
    // ENAMETOOLONG gets its own message without the "Stream not good." prefix that other creation
    // failures carry.
    if (m_TemporaryPath.empty() && errno == ENAMETOOLONG)
      mitkThrow() << "Cannot write \"" << m_Path
                  << "\": its path is too long for the temporary file written beside it (" << std::strerror(errno) << ")";
    if (m_TemporaryPath.empty())
      mitkThrow() << "Stream not good. Cannot write \"" << m_Path << "\": " << std::strerror(errno);
  }

  // errno stays as the failed write left it, for the caller.
  FiberOutputFile::~FiberOutputFile()
  {
    const int error = errno;
    if (!m_Committed)
      std::remove(m_TemporaryPath.c_str());
    errno = error;
  }

  void FiberOutputFile::Commit()
  {
    if (const std::string reason = FileReplacement::Replace(m_TemporaryPath, m_Target); !reason.empty())
      mitkThrow() << "Cannot write \"" << m_Path << "\": " << reason;
    // Set only after Replace reports no reason, so a failed commit still lets the destructor
    // remove the temporary file.
    m_Committed = true;
  }
}
