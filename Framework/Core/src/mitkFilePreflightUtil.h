#pragma once

// Small tools shared by the file pre-flight checks.

#include "mitkException.h"

#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

namespace mitk
{
  namespace FilePreflight
  {
    [[noreturn]] void Refuse(const std::string& path, const std::string& reason);

    // Size of a regular file; refuses a missing or unreadable one.
    std::uint64_t FileSize(const std::string& path);

    bool EndsWithNoCase(const std::string& text, const std::string& suffix);
    std::string Lower(std::string text);
    std::string Trim(const std::string& text);

    // Strict decimal integer (optional sign, digits only, no overflow).
    bool ParseInt(const std::string& text, std::int64_t& value);
    // Finite decimal number.
    bool ParseDouble(const std::string& text, double& value);
    std::vector<std::string> SplitWords(const std::string& text);
    // A byte or value count held in a double, written without exponent.
    std::string Count(double value);

    // Refuses when `bytes` of declared data exceed the machine's memory.
    void CheckMemory(const std::string& path, double bytes, const std::string& what);

    // Where the toolkit's legacy VTK reader ends the optional METADATA block after an array
    // whose values end at `position` (an array of `components` components), read from `in`
    // (the same file) with the toolkit's stream operations. Refuses a block that would make the
    // toolkit loop, allocate more than the file holds or read on from a failed stream.
    std::uint64_t SkipLegacyMetadata(const std::string& path, std::istream& in, std::uint64_t fileSize,
                                     std::uint64_t position, std::uint64_t components, const std::string& context);

    // Reads a file forwards through a buffer; never reads past the end.
    class FileCursor
    {
    public:
      explicit FileCursor(const std::string& path);
      ~FileCursor();
      FileCursor(const FileCursor&) = delete;
      FileCursor& operator=(const FileCursor&) = delete;

      std::uint64_t Size() const { return m_Size; }
      std::uint64_t Position() const { return m_BufferStart + m_Index; }
      std::uint64_t Remaining() const { return m_Size - Position(); }
      bool AtEnd() { return Peek() < 0; }
      int Peek()
      {
        if (m_Index < m_Count || Fill())
          return static_cast<unsigned char>(m_Buffer[m_Index]);
        return -1;
      }
      int Get()
      {
        const int c = Peek();
        if (c >= 0)
          ++m_Index;
        return c;
      }
      // Moves forwards by n bytes; false when fewer remain.
      bool Skip(std::uint64_t n);
      // Moves to a position of the file (not past its end).
      void SeekTo(std::uint64_t position);
      // Copies n bytes; false when fewer remain.
      bool Read(void* out, std::size_t n);
      // The rest of the current line without its end; false at the end of the file. Lines
      // longer than maxLength are cut there (the rest is skipped) and `cut` is set.
      bool Line(std::string& line, std::size_t maxLength, bool* cut = nullptr);

    private:
      bool Fill();

      std::FILE* m_File = nullptr;
      std::uint64_t m_Size = 0;
      std::uint64_t m_BufferStart = 0;
      std::size_t m_Index = 0;
      std::size_t m_Count = 0;
      std::vector<char> m_Buffer;
    };
  }
}
