/*
 * Shared helpers for the preflight checks that run before a file is handed to a reader. Every
 * refusal throws through Refuse with the path and a reason, so a caller never continues after one.
 * The text helpers parse header fields strictly, and CheckMemory compares a declared size against
 * physical memory. FileCursor reads a file through a 64 KiB window and can seek, skip and read
 * lines. CheckFile picks the format check from the file name's ending, and a file with no
 * recognised ending passes unchecked.
 */
#include "mitkFilePreflight.h"

#include "mitkFilePreflightImageData.h"
#include "mitkFilePreflightUtil.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

namespace mitk
{
  namespace FilePreflight
  {
    void Refuse(const std::string& path, const std::string& reason)
    {
      // mitkThrow throws an mitk::Exception, so this never returns normally; the message always
      // starts with the quoted path.
      mitkThrow() << "Could not read \"" << path << "\": " << reason;
    }

    std::uint64_t FileSize(const std::string& path)
    {
      std::error_code error;
      // Checked first so that directories, devices and missing paths are refused with one message
      // before file_size is asked.
      if (!std::filesystem::is_regular_file(path, error))
        Refuse(path, "the file does not exist or is not a regular file");
      const auto size = std::filesystem::file_size(path, error);
      if (error)
        Refuse(path, "its size cannot be read (" + error.message() + ")");
      return size;
    }

    bool EndsWithNoCase(const std::string& text, const std::string& suffix)
    {
      // A suffix longer than the text can never match, and this test also keeps the index below
      // from wrapping.
      if (suffix.size() > text.size())
        return false;
      for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
          return false;
      return true;
    }

    std::string Lower(std::string text)
    {
      for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    }

    std::string Trim(const std::string& text)
    {
      // Empty or all-blank text returns an empty string before any substring arithmetic is done.
      const auto begin = text.find_first_not_of(" \t\r\n\f\v");
      if (begin == std::string::npos)
        return std::string();
      const auto end = text.find_last_not_of(" \t\r\n\f\v");
      return text.substr(begin, end - begin + 1);
    }

    bool ParseInt(const std::string& text, std::int64_t& value)
    {
      // Twenty characters is a sign plus the nineteen digits of the largest int64, so longer text
      // is refused before the loop.
      if (text.empty() || text.size() > 20)
        return false;
      std::size_t i = 0;
      bool negative = false;
      if (text[0] == '-' || text[0] == '+')
      {
        negative = text[0] == '-';
        ++i;
      }
      if (i == text.size())
        return false;
      std::uint64_t result = 0;
      for (; i < text.size(); ++i)
      {
        if (text[i] < '0' || text[i] > '9')
          return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Refuses before result * 10 + digit can pass the int64 maximum, so "9223372036854775807"
        // parses and "9223372036854775808" does not; on any failure value is left untouched.
        if (result > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - digit) / 10)
          return false;
        result = result * 10 + digit;
      }
      value = negative ? -static_cast<std::int64_t>(result) : static_cast<std::int64_t>(result);
      return true;
    }

    bool ParseDouble(const std::string& text, double& value)
    {
      if (text.empty() || text.size() > 64)
        return false;
      char* end = nullptr;
      errno = 0;
      const double result = std::strtod(text.c_str(), &end);
      // The whole text must be consumed and the result must be finite, so "1.5mm", "nan" and
      // "1e999" are refused; strtod still skips leading whitespace.
      if (end != text.c_str() + text.size() || !std::isfinite(result))
        return false;
      value = result;
      return true;
    }

    std::vector<std::string> SplitWords(const std::string& text)
    {
      std::vector<std::string> words;
      std::istringstream stream(text);
      std::string word;
      // Splits on any run of whitespace; blank text yields an empty vector.
      while (stream >> word)
        words.push_back(word);
      return words;
    }

    std::string Count(double value)
    {
      std::ostringstream text;
      // Fixed notation with no decimals prints 1e10 as "10000000000" rather than in scientific
      // form, so byte counts in messages stay readable.
      text << std::fixed;
      text.precision(0);
      text << value;
      return text.str();
    }

    std::uint64_t PhysicalMemoryBytes()
    {
      const long pages = sysconf(_SC_PHYS_PAGES);
      const long pageSize = sysconf(_SC_PAGESIZE);
      if (pages <= 0 || pageSize <= 0)
        return std::uint64_t(1) << 32;
      return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }

    void CheckMemory(const std::string& path, double bytes, const std::string& what)
    {
      const auto memory = static_cast<double>(PhysicalMemoryBytes());
      // Written as !(bytes <= memory) so that a NaN size is refused as well as one that is too
      // large.
      if (!(bytes <= memory))
      {
        std::ostringstream reason;
        reason << what << " declares " << Count(bytes) << " bytes, more than the machine's memory ("
               << Count(memory) << " bytes)";
        Refuse(path, reason.str());
      }
    }

    // FileSize runs first, so a missing or non-regular path is refused before fopen. The buffer
    // holds 65536 bytes, and m_Size is the size reported at that point, which Fill may later
    // shrink.
    FileCursor::FileCursor(const std::string& path) : m_Buffer(1 << 16)
    {
      m_Size = FileSize(path);
      m_File = std::fopen(path.c_str(), "rb");
      if (!m_File)
        Refuse(path, std::string("the file cannot be opened (") + std::strerror(errno) + ")");
    }

    FileCursor::~FileCursor()
    {
      if (m_File)
        std::fclose(m_File);
    }

    bool FileCursor::Fill()
    {
      // Moves the window past the bytes already buffered; Skip and SeekTo set m_Count to 0, so
      // after them this leaves m_BufferStart at their target.
      m_BufferStart += m_Count;
      m_Index = 0;
      m_Count = 0;
      if (m_BufferStart >= m_Size)
        return false;
      if (std::fseek(m_File, static_cast<long>(m_BufferStart), SEEK_SET) != 0)
        return false;
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(m_Buffer.size(), m_Size - m_BufferStart));
      m_Count = std::fread(m_Buffer.data(), 1, wanted, m_File);
      // A short read means the file ended before its reported size; shrinking m_Size makes later
      // reads stop there instead of retrying.
      if (m_Count < wanted)
        m_Size = m_BufferStart + m_Count;
      return m_Count > 0;
    }

    bool FileCursor::Skip(std::uint64_t n)
    {
      if (n > Remaining())
        return false;
      const std::uint64_t target = Position() + n;
      // A target inside the current window only moves the index; otherwise the window is emptied
      // and the next Fill reads from the target.
      if (target < m_BufferStart + m_Count)
      {
        m_Index = static_cast<std::size_t>(target - m_BufferStart);
        return true;
      }
      m_BufferStart = target;
      m_Index = 0;
      m_Count = 0;
      return true;
    }

    void FileCursor::SeekTo(std::uint64_t position)
    {
      // The upper bound is inclusive, so seeking to the end of the window keeps it; a position
      // past the file's end is clamped to m_Size.
      if (position >= m_BufferStart && position <= m_BufferStart + m_Count)
      {
        m_Index = static_cast<std::size_t>(position - m_BufferStart);
        return;
      }
      m_BufferStart = std::min(position, m_Size);
      m_Index = 0;
      m_Count = 0;
    }

    bool FileCursor::Read(void* out, std::size_t n)
    {
      if (n > Remaining())
        return false;
      auto* bytes = static_cast<char*>(out);
      while (n > 0)
      {
        // Refills whenever the window is used up; a failed Fill returns false with part of out
        // already written.
        if (m_Index >= m_Count && !Fill())
          return false;
        const std::size_t part = std::min(n, m_Count - m_Index);
        std::memcpy(bytes, m_Buffer.data() + m_Index, part);
        m_Index += part;
        bytes += part;
        n -= part;
      }
      return true;
    }

    bool FileCursor::Line(std::string& line, std::size_t maxLength, bool* cut)
    {
      line.clear();
      if (cut)
        *cut = false;
      if (AtEnd())
        return false;
      // Reads up to the newline, or until Get signals the end with a negative value. Characters
      // past maxLength are still consumed but dropped, and *cut records that.
      for (int c = Get(); c >= 0 && c != '\n'; c = Get())
      {
        if (line.size() < maxLength)
          line.push_back(static_cast<char>(c));
        else if (cut)
          *cut = true;
      }
      // Drops one trailing carriage return so CRLF lines read like LF lines.
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      return true;
    }

    PolyDataSummary CheckVtkPolyDataFile(const std::string& path)
    {
      // A ".vtk" file may be legacy or XML, and IsLegacyVtk decides which check it gets.
      if (IsLegacyVtk(path))
        return CheckLegacyVtk(path);
      return CheckVtkXmlPolyData(path);
    }

    void CheckFile(const std::string& path, CompressedData data)
    {
      // The first matching ending wins and the results are discarded, since a check reports
      // problems only by throwing.
      if (EndsWithNoCase(path, ".vtk"))
        CheckVtkPolyDataFile(path);
      else if (EndsWithNoCase(path, ".vtp"))
        CheckVtkXmlPolyData(path);
      else if (EndsWithNoCase(path, ".stl"))
        CheckStl(path);
      else if (IsMetaImagePath(path))
        CheckMetaImage(path, data);
      else if (EndsWithNoCase(path, ".nii") || EndsWithNoCase(path, ".nii.gz"))
        CheckNifti(path, data);
      else if (IsNrrdPath(path))
        CheckNrrd(path, data);
    }
  }
}
