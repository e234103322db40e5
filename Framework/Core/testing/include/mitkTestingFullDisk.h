#pragma once

// A real full disk for a test: a small file system mounted in a child process.

#include "mitkTestingChildProcess.h"
#include "mitkTestingFileAccess.h"
#include "mitkTestingUserNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace mitk::test
{
  // Mounts an empty file system of `bytes` (a tmpfs) on the folder, where writes past its size
  // fail with ENOSPC as on a full disk. The process first enters a user namespace of its own,
  // in which its user and group stand for themselves, and a mount namespace of its own, which
  // it cannot leave: for a child process (RunInChild) that runs no thread but the toolkit's
  // pool. "" once mounted, else why not, for the test to skip with.
  inline std::string MountSmallDisk(const std::filesystem::path& folder, std::size_t bytes)
  {
    if (std::string why = EnterUserNamespace(CLONE_NEWNS); !why.empty())
      return why;
    if (::mount("none", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) != 0)
      return "no file system can be mounted on \"" + folder.string() + "\" (" + std::strerror(errno) + ")";
    return std::string();
  }

  // Makes the file take the free space of its file system but `left` bytes (rounded up to its
  // blocks); false when it cannot.
  inline bool FillDisk(const std::filesystem::path& file, std::size_t left)
  {
    struct statvfs disk;
    if (::statvfs(file.parent_path().c_str(), &disk) != 0)
      return false;
    const std::size_t block = disk.f_frsize;
    const std::size_t free = static_cast<std::size_t>(disk.f_bavail) * block;
    const std::size_t kept = (left + block - 1) / block * block;
    if (free < kept)
      return false;
    const int filler = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (filler < 0)
      return false;
    const bool filled = free == kept || ::posix_fallocate(filler, 0, static_cast<off_t>(free - kept)) == 0;
    return ::close(filler) == 0 && filled;
  }

  // A save onto a full disk as the child process that made the disk saw it: why no disk could
  // be made (the test skips with it), else the save's message ("" when it saved), what the file
  // it was to replace then held and the names in its folder, sorted; how the child ended
  // (RunInChild: "" when it returned).
  struct FullDiskSave
  {
    std::string skipped;
    std::string message;
    std::string replaced;
    std::vector<std::string> names;
    std::string ended;
  };

  // Saves onto a full disk in a child process: mounts a disk of `bytes` on `disk`
  // (MountSmallDisk), makes its folder "folder" with the file `name` holding "precious", fills
  // the disk but `left` bytes when given (FillDisk, into "filler" beside the folder), then calls
  // `save` with the file's path; the message is what it throws ("" when it returns).
  inline FullDiskSave SaveOntoFullDisk(const std::filesystem::path& disk, const std::string& name, std::size_t bytes,
                                       std::optional<std::size_t> left,
                                       const std::function<void(const std::string&)>& save)
  {
    const std::filesystem::path folder = disk / "folder";
    const ChildRun run = RunInChild([&] {
      // Fields apart by NUL: a message may hold anything else.
      const auto joined = [](const std::vector<std::string>& fields) {
        std::string text;
        for (const std::string& field : fields)
          text += field + '\0';
        return text;
      };
      if (const std::string why = MountSmallDisk(disk, bytes); !why.empty())
        return joined({"skipped", why});
      std::error_code error;
      std::filesystem::create_directory(folder, error);
      const std::string path = (folder / name).string();
      std::ofstream(path, std::ios::binary) << "precious";
      if (error || (left && !FillDisk(disk / "filler", *left)))
        return joined({"saved", "the disk could not be prepared", ""});
      std::string message;
      try
      {
        save(path);
      }
      catch (const std::exception& e)
      {
        message = e.what();
      }
      std::ostringstream replaced;
      replaced << std::ifstream(path, std::ios::binary).rdbuf();
      std::vector<std::string> fields = {"saved", message, replaced.str()};
      for (const std::string& entry : Names(folder))
        fields.push_back(entry);
      return joined(fields);
    });
    std::vector<std::string> fields;
    std::istringstream in(run.output);
    for (std::string field; std::getline(in, field, '\0');)
      fields.push_back(field);
    FullDiskSave result;
    result.ended = run.ended;
    if (fields.size() >= 2 && fields[0] == "skipped")
      result.skipped = fields[1];
    else if (fields.size() >= 3)
    {
      result.message = fields[1];
      result.replaced = fields[2];
      result.names.assign(fields.begin() + 3, fields.end());
    }
    return result;
  }
}
