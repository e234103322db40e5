#include "mitkSceneSaveFiles.h"

#include "mitkException.h"
#include "mitkFileReplacement.h"
#include "mitkFullDisk.h"
#include "mitkMarkedFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace mitk
{
  namespace
  {
    // The files of a save beside its target, ".scene-" and a token followed by: ".lock", made
    // first and removed last, which the save holds locked throughout and marks as its own;
    // ".partial", the archive until it is put in place; ".partial." and six letters or digits,
    // libzip's temporary while it writes the archive. The files of a killed save are known by
    // their marked lock that no one holds.
    constexpr std::string_view SavePrefix = ".scene-";
    constexpr std::string_view LockSuffix = ".lock";
    constexpr std::string_view PartialSuffix = ".partial";

    // What a save writes into its lock before its archive exists: a file the user gave such a
    // name holds something else, and stays with the files of its token.
    std::string LockMark(const std::string& token) { return "mitk scene save lock " + token + "\n"; }

    fs::path SaveFile(const fs::path& folder, const std::string& token, std::string_view suffix)
    {
      return folder / (std::string(SavePrefix) + token + std::string(suffix));
    }

    // libzip's temporary is named like mkstemp's: a dot and six letters or digits.
    bool IsTemporarySuffix(std::string_view text)
    {
      return text.size() == 7 && text[0] == '.' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
             });
    }

    struct SaveFileName
    {
      std::string token;
      bool isLock;
    };

    // What a name of a save's file says; nothing for other names.
    std::optional<SaveFileName> ParseSaveFileName(std::string_view name)
    {
      if (name.substr(0, SavePrefix.size()) != SavePrefix)
        return std::nullopt;
      name.remove_prefix(SavePrefix.size());
      const std::string_view token = name.substr(0, 16);
      if (!IsToken(token))
        return std::nullopt;
      const std::string_view rest = name.substr(token.size());
      if (rest == LockSuffix)
        return SaveFileName{std::string(token), true};
      if (rest.substr(0, PartialSuffix.size()) == PartialSuffix &&
          (rest.size() == PartialSuffix.size() || IsTemporarySuffix(rest.substr(PartialSuffix.size()))))
        return SaveFileName{std::string(token), false};
      return std::nullopt;
    }

    // Removes those of the files that are regular files of this user; links and files of
    // others are left.
    void RemoveOwnFiles(const std::vector<fs::path>& files)
    {
      struct stat status;
      for (const auto& file : files)
        if (lstat(file.c_str(), &status) == 0 && IsOwnRegularFile(status))
          unlink(file.c_str());
    }

    // Whether the file is an archive libzip left unfinished: it starts with an entry's header
    // and has no end of central directory, which a whole archive has within its last 22 bytes
    // and a comment of at most 65,535.
    bool IsUnfinishedArchive(int file, off_t size)
    {
      constexpr std::string_view EntrySignature("PK\x03\x04", 4);
      constexpr std::string_view EndSignature("PK\x05\x06", 4);
      constexpr off_t EndSearch = 22 + 65535;
      char head[4];
      if (ReadAt(file, head, sizeof(head), 0) != sizeof(head) || std::string_view(head, sizeof(head)) != EntrySignature)
        return false;
      const off_t tailSize = std::min(size, EndSearch);
      std::string tail(static_cast<std::size_t>(tailSize), '\0');
      return ReadAt(file, &tail[0], tail.size(), size - tailSize) == tail.size() &&
             tail.find(EndSignature) == std::string::npos;
    }

    // Of files of a save without a marked lock, removes those that are an archive an earlier
    // version left unfinished when it was killed: regular files of this user untouched for an
    // hour (a save writes its archive on and on) that hold no whole archive. A whole archive,
    // as a project of the user's, stays under whatever name.
    void RemoveUnfinishedArchives(const std::vector<fs::path>& files)
    {
      constexpr time_t StaleSeconds = 3600;
      const time_t staleBefore = time(nullptr) - StaleSeconds;
      struct stat status;
      for (const auto& path : files)
      {
        if (lstat(path.c_str(), &status) != 0 || !IsOwnRegularFile(status))
          continue;
        // Not blocking, should the name be a pipe's by now.
        const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
          continue;
        if (fstat(file, &status) == 0 && IsOwnRegularFile(status) && status.st_mtime < staleBefore &&
            StillNamed(path, file) && IsUnfinishedArchive(file, status.st_size))
          unlink(path.c_str());
        close(file);
      }
    }

    // The files of saves in the folder by token: whether the token has a lock, and its other
    // files.
    struct TokenFiles
    {
      bool locked = false;
      std::vector<fs::path> files;
    };

    std::map<std::string, TokenFiles> ListSaveFiles(const fs::path& folder)
    {
      std::map<std::string, TokenFiles> tokens;
      std::error_code error;
      for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
           !error && it != end; it.increment(error))
        if (const auto name = ParseSaveFileName(it->path().filename().string()))
        {
          auto& token = tokens[name->token];
          if (name->isLock)
            token.locked = true;
          else
            token.files.push_back(it->path());
        }
      return tokens;
    }

    // Sweeps the files of a token that has a lock file, when the lock is a file of this user
    // that no one holds. Holding the mark of its token, it is a killed save's: its files go,
    // then the lock. Without the mark (the user's file, or a lock of the last version, which
    // wrote none) it stays, and of its files as listed only unfinished archives go. Links,
    // pipes, folders and files of others keep the files of their token.
    void RemoveIfAbandoned(const fs::path& folder, const std::string& token, const std::vector<fs::path>& listed)
    {
      const fs::path lockPath = SaveFile(folder, token, LockSuffix);
      const int lock = TakeFreeLock(lockPath);
      if (lock < 0)
        return;
      if (HoldsExactly(lock, LockMark(token)))
      {
        // Listed again now that the lock is held: the save may have made its archive after
        // the folder was listed, and then been killed.
        RemoveOwnFiles(ListSaveFiles(folder)[token].files);
        // Last: while the lock file is there, no save can take its token.
        unlink(lockPath.c_str());
      }
      else
        RemoveUnfinishedArchives(listed);
      close(lock);
    }
  }

  PartialArchive::PartialArchive(const fs::path& folder, const std::string& target, const std::string& filename)
  {
    int error = 0;
    for (int attempt = 0; attempt < 20 && m_Lock < 0; ++attempt)
    {
      const std::string token = RandomToken();
      m_LockPath = SaveFile(folder, token, LockSuffix);
      path = SaveFile(folder, token, PartialSuffix);
      m_Lock = CreateMarkedFile(m_LockPath, LockMark(token));
      error = errno;
      if (m_Lock < 0)
        continue;
      // Made before libzip writes it, which gives its temporary the archive's mode.
      const int archive = FileReplacement::CreateNewFile(path.string(), target);
      error = errno;
      if (archive >= 0)
      {
        close(archive);
        break;
      }
      unlink(m_LockPath.c_str());
      close(m_Lock);
      m_Lock = -1;
      if (error != EEXIST)
        break;
    }
    if (m_Lock < 0 && FullDisk::Is(error))
      throw Exception(__FILE__, __LINE__, "Could not save \"" + filename + "\": " + FullDisk::Reason(error));
    if (m_Lock < 0)
      throw Exception(__FILE__, __LINE__,
                      "Cannot save the scene \"" + filename + "\": no file can be made in the folder \"" +
                        folder.string() + "\" (" + std::strerror(error) + ")");
  }

  PartialArchive::~PartialArchive()
  {
    std::error_code error;
    fs::remove(path, error);
    unlink(m_LockPath.c_str());
    close(m_Lock);
  }

  void RemoveAbandonedSaveFiles(const fs::path& folder) noexcept
  {
    try
    {
      for (const auto& [token, listed] : ListSaveFiles(folder))
        if (listed.locked)
          RemoveIfAbandoned(folder, token, listed.files);
        else
          RemoveUnfinishedArchives(listed.files);
    }
    catch (...)
    {
    }
  }
}
