#pragma once
// Reading a file at given offsets, from any thread.

#include <OrvekWorkTeam.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvek::Fiber
{
  // A file opened for reading; closed with the object. Reads at an offset do not move a shared
  // position, so threads may read different parts at once.
  class ReadOnlyFile
  {
  public:
    explicit ReadOnlyFile(const std::string& path)
    {
      m_Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info;
      if (m_Fd >= 0 && fstat(m_Fd, &info) == 0)
        m_Size = static_cast<std::int64_t>(info.st_size);
      else
        Close();
    }
    ~ReadOnlyFile() { Close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return m_Fd >= 0; }
    std::int64_t Size() const { return m_Size; }

    // Reads bytes [offset, offset + size); returns how many came (fewer at the end of the file or
    // on an error).
    size_t ReadAt(std::uint64_t offset, size_t size, char* buffer) const
    {
      size_t got = 0;
      while (got < size)
      {
        const ssize_t n = pread(m_Fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          break;
        got += static_cast<size_t>(n);
      }
      return got;
    }

    // ReadAt in pieces run on the team; returns how many bytes came from the start without a gap.
    size_t ReadAt(std::uint64_t offset, size_t size, char* buffer, WorkTeam& team) const
    {
      constexpr size_t Piece = size_t(1) << 20;
      std::atomic<size_t> complete{size};
      team.Run((size + Piece - 1) / Piece, [&](std::size_t k, unsigned int) {
        const size_t begin = k * Piece;
        const size_t want = std::min(Piece, size - begin);
        const size_t got = ReadAt(offset + begin, want, buffer + begin);
        if (got < want)
        {
          size_t seen = complete.load(std::memory_order_relaxed);
          while (begin + got < seen && !complete.compare_exchange_weak(seen, begin + got, std::memory_order_relaxed))
          {
          }
        }
      });
      return complete.load(std::memory_order_relaxed);
    }

  private:
    void Close()
    {
      if (m_Fd >= 0)
        close(m_Fd);
      m_Fd = -1;
    }

    int m_Fd = -1;
    std::int64_t m_Size = 0;
  };
} // namespace Orvek::Fiber
