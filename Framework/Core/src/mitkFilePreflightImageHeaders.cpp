#include "mitkFilePreflightImageHeaders.h"

#include "mitkFilePreflight.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>

namespace mitk
{
  namespace FilePreflight
  {
    namespace
    {
      int MetaElementSize(const std::string& type)
      {
        static const std::pair<const char*, int> sizes[] = {
          {"MET_CHAR", 1},   {"MET_UCHAR", 1},  {"MET_SHORT", 2},     {"MET_USHORT", 2},      {"MET_INT", 4},
          {"MET_UINT", 4},   {"MET_LONG", 4},   {"MET_ULONG", 4},     {"MET_LONG_LONG", 8},   {"MET_ULONG_LONG", 8},
          {"MET_FLOAT", 4},  {"MET_DOUBLE", 8}, {"MET_CHAR_ARRAY", 1}, {"MET_UCHAR_ARRAY", 1}, {"MET_SHORT_ARRAY", 2},
          {"MET_USHORT_ARRAY", 2}, {"MET_INT_ARRAY", 4}, {"MET_UINT_ARRAY", 4}, {"MET_LONG_ARRAY", 4},
          {"MET_ULONG_ARRAY", 4}, {"MET_LONG_LONG_ARRAY", 8}, {"MET_ULONG_LONG_ARRAY", 8}, {"MET_FLOAT_ARRAY", 4},
          {"MET_DOUBLE_ARRAY", 8}};
        for (const auto& entry : sizes)
          if (type == entry.first)
            return entry.second;
        return 0;
      }

      std::vector<double> MetaNumbers(const std::string& path, const std::string& key, const std::string& value,
                                      std::int64_t count)
      {
        const auto words = SplitWords(value);
        if (static_cast<std::int64_t>(words.size()) < count)
          Refuse(path, key + " has fewer values than NDims");
        std::vector<double> numbers;
        for (std::int64_t i = 0; i < count; ++i)
        {
          double number = 0;
          if (!ParseDouble(words[static_cast<std::size_t>(i)], number))
            Refuse(path, key + " holds \"" + words[static_cast<std::size_t>(i)].substr(0, 40) + "\", not a finite number");
          numbers.push_back(number);
        }
        return numbers;
      }

      // A key as MetaIO compares it: up to its first NUL byte, or, without one, less the
      // blanks that end it.
      std::string MetaKey(const std::string& text)
      {
        const auto nul = text.find('\0');
        return nul == std::string::npos ? Trim(text) : text.substr(0, nul);
      }

      constexpr std::size_t MaxListedName = 4096;

      int NrrdTypeSize(const std::string& type)
      {
        static const std::pair<const char*, int> sizes[] = {
          {"signed char", 1}, {"int8", 1}, {"int8_t", 1}, {"uchar", 1}, {"unsigned char", 1}, {"uint8", 1},
          {"uint8_t", 1}, {"short", 2}, {"short int", 2}, {"signed short", 2}, {"signed short int", 2},
          {"int16", 2}, {"int16_t", 2}, {"ushort", 2}, {"unsigned short", 2}, {"unsigned short int", 2},
          {"uint16", 2}, {"uint16_t", 2}, {"int", 4}, {"signed int", 4}, {"int32", 4}, {"int32_t", 4},
          {"uint", 4}, {"unsigned int", 4}, {"uint32", 4}, {"uint32_t", 4}, {"longlong", 8}, {"long long", 8},
          {"long long int", 8}, {"signed long long", 8}, {"signed long long int", 8}, {"int64", 8},
          {"int64_t", 8}, {"ulonglong", 8}, {"unsigned long long", 8}, {"unsigned long long int", 8},
          {"uint64", 8}, {"uint64_t", 8}, {"float", 4}, {"double", 8}};
        for (const auto& entry : sizes)
          if (type == entry.first)
            return entry.second;
        return 0;
      }
    }

    std::string Number(double value)
    {
      if (std::isfinite(value) && value == std::floor(value))
        return Count(value);
      std::ostringstream text;
      text.precision(17);
      text << value;
      return text.str();
    }

    void CheckNumberedFormat(const std::string& path, const std::string& format, const std::string& field,
                             int maxWidth)
    {
      const std::string refusal = field + " holds a format other than the numbered-file pattern (%d or %0Nd)";
      bool numbered = false;
      for (std::size_t i = 0; i < format.size(); ++i)
      {
        if (format[i] != '%')
          continue;
        if (i + 1 < format.size() && format[i + 1] == '%')
        {
          ++i;
          continue;
        }
        if (numbered)
          Refuse(path, refusal);
        std::size_t j = i + 1;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && j - i <= 3)
          ++j;
        if (j >= format.size() || format[j] != 'd' || (j > i + 1 && std::atoi(format.c_str() + i + 1) > maxWidth))
          Refuse(path, refusal);
        numbered = true;
        i = j;
      }
      if (!numbered)
        Refuse(path, refusal);
    }

    std::vector<std::string> NumberedNames(const std::string& format, std::int64_t first, std::int64_t last,
                                           std::int64_t step)
    {
      std::vector<std::string> names;
      for (std::int64_t number = first; step > 0 ? number <= last : number >= last; number += step)
      {
        const int size = std::snprintf(nullptr, 0, format.c_str(), static_cast<int>(number));
        std::string name(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
        std::snprintf(&name[0], name.size(), format.c_str(), static_cast<int>(number));
        name.pop_back();
        names.push_back(std::move(name));
      }
      return names;
    }

    MetaHeader ReadMetaHeader(const std::string& path, FileCursor& in)
    {
      MetaHeader header;
      std::string line;
      bool cut = false;
      for (int count = 0; count < MaxHeaderLines && in.Line(line, MaxHeaderLine, &cut); ++count)
      {
        if (cut)
          Refuse(path, "a header line longer than 255 characters");
        const std::string text = Trim(line);
        if (text.empty())
          continue;
        // As MetaIO reads a line: the key ends at the first "=" or ":", and the value follows
        // every "=", ":" and blank after it.
        const auto separator = text.find_first_of("=:");
        if (separator == std::string::npos)
          Refuse(path, "a header line without \"=\" or \":\": \"" + text.substr(0, 40) + "\"");
        const std::string key = MetaKey(text.substr(0, separator));
        const auto start = text.find_first_not_of("=: \t\r\n\f\v", separator);
        const std::string value = start == std::string::npos ? std::string() : Trim(text.substr(start));
        if (key == "NDims")
        {
          if (!ParseInt(value, header.dims) || header.dims < 1 || header.dims > 10)
            Refuse(path, "NDims \"" + value.substr(0, 40) + "\" is not between 1 and 10");
        }
        else if (key == "DimSize")
        {
          if (header.dims == 0)
            Refuse(path, "DimSize comes before NDims");
          for (double number : MetaNumbers(path, key, value, header.dims))
          {
            if (number < 1 || number != std::floor(number) || number > 9.0e15)
              Refuse(path, "DimSize holds an invalid size " + Number(number));
            header.size.push_back(static_cast<std::int64_t>(number));
          }
        }
        else if (key == "ElementSpacing" || key == "ElementSize")
        {
          if (header.dims == 0)
            Refuse(path, key + " comes before NDims");
          for (double number : MetaNumbers(path, key, value, header.dims))
            if (number == 0)
              Refuse(path, key + " holds a zero");
        }
        else if (key == "ElementNumberOfChannels")
        {
          if (!ParseInt(value, header.channels) || header.channels < 1 || header.channels > 4096)
            Refuse(path, "invalid ElementNumberOfChannels \"" + value.substr(0, 40) + "\"");
        }
        else if (key == "ElementType")
        {
          header.elementSize = MetaElementSize(value);
          if (header.elementSize == 0)
            Refuse(path, "unknown ElementType \"" + value.substr(0, 40) + "\"");
        }
        else if (key == "HeaderSize")
        {
          if (!ParseInt(value, header.headerSize) || header.headerSize < -1)
            Refuse(path, "invalid HeaderSize \"" + value.substr(0, 40) + "\"");
        }
        else if (key == "CompressedData")
          header.compressed = Lower(value) == "true";
        else if (key == "CompressedDataSize")
        {
          if (!ParseInt(value, header.compressedSize) || header.compressedSize < 1)
            Refuse(path, "invalid CompressedDataSize \"" + value.substr(0, 40) + "\"");
        }
        else if (key == "ElementDataFile")
        {
          header.dataFile = value;
          header.dataStart = in.Position();
          return header;
        }
      }
      Refuse(path, "the header has no ElementDataFile line");
    }

    bool ReadNrrdLine(FileCursor& in, std::string& line, std::size_t maxLength, bool* cut)
    {
      line.clear();
      if (cut)
        *cut = false;
      for (;;)
      {
        const int c = in.Get();
        if (c < 0)
          return false;
        if (c == '\n')
          return true;
        if (c == '\r')
        {
          if (in.Peek() == '\n')
            in.Get();
          return true;
        }
        if (line.size() < maxLength)
          line.push_back(static_cast<char>(c));
        else if (cut)
          *cut = true;
      }
    }

    namespace
    {
      enum class NrrdField
      {
        Other,
        Dimension,
        Sizes,
        Type,
        Encoding,
        LineSkip,
        ByteSkip,
        DataFile,
        BlockSize,
        Kinds,
        Labels,
        Units,
        Space,
        SpaceDimension,
        SpaceUnits
      };

      // A field the toolkit knows: its number, whether it gives a value for each axis, and
      // whether the image takes it (the voxels, their layout or the geometry: found by
      // reading headers with and without each field). Labels, units, thicknesses, the
      // measurement frame and the like only reach the toolkit's metadata, which the image
      // leaves.
      struct NrrdFieldInfo
      {
        int index = -1;
        NrrdField field = NrrdField::Other;
        bool perAxis = false;
        bool taken = false;
      };

      // The toolkit's field names and their other spellings; an index of -1: not a field.
      NrrdFieldInfo NrrdFieldOf(const std::string& name)
      {
        static const struct
        {
          const char* name;
          NrrdFieldInfo info;
        } fields[] = {
          {"#", {1, NrrdField::Other, false, false}},
          {"content", {2, NrrdField::Other, false, false}},
          {"number", {3, NrrdField::Other, false, false}},
          {"type", {4, NrrdField::Type, false, true}},
          {"block size", {5, NrrdField::BlockSize, false, true}},
          {"blocksize", {5, NrrdField::BlockSize, false, true}},
          {"dimension", {6, NrrdField::Dimension, false, true}},
          {"space", {7, NrrdField::Space, false, true}},
          {"space dimension", {8, NrrdField::SpaceDimension, false, true}},
          {"spacedimension", {8, NrrdField::SpaceDimension, false, true}},
          {"sizes", {9, NrrdField::Sizes, true, true}},
          {"spacings", {10, NrrdField::Other, true, true}},
          {"thicknesses", {11, NrrdField::Other, true, false}},
          {"axis mins", {12, NrrdField::Other, true, true}},
          {"axismins", {12, NrrdField::Other, true, true}},
          {"axis maxs", {13, NrrdField::Other, true, true}},
          {"axismaxs", {13, NrrdField::Other, true, true}},
          {"space directions", {14, NrrdField::Other, true, true}},
          {"spacedirections", {14, NrrdField::Other, true, true}},
          {"centers", {15, NrrdField::Other, true, true}},
          {"centerings", {15, NrrdField::Other, true, true}},
          {"kinds", {16, NrrdField::Kinds, true, true}},
          {"labels", {17, NrrdField::Labels, true, false}},
          {"units", {18, NrrdField::Units, true, false}},
          {"min", {19, NrrdField::Other, false, false}},
          {"max", {20, NrrdField::Other, false, false}},
          {"old min", {21, NrrdField::Other, false, false}},
          {"oldmin", {21, NrrdField::Other, false, false}},
          {"old max", {22, NrrdField::Other, false, false}},
          {"oldmax", {22, NrrdField::Other, false, false}},
          {"endian", {23, NrrdField::Other, false, true}},
          {"encoding", {24, NrrdField::Encoding, false, true}},
          {"line skip", {25, NrrdField::LineSkip, false, true}},
          {"lineskip", {25, NrrdField::LineSkip, false, true}},
          {"byte skip", {26, NrrdField::ByteSkip, false, true}},
          {"byteskip", {26, NrrdField::ByteSkip, false, true}},
          {"key/value", {27, NrrdField::Other, false, false}},
          {"sample units", {28, NrrdField::Other, false, false}},
          {"sampleunits", {28, NrrdField::Other, false, false}},
          {"space units", {29, NrrdField::SpaceUnits, false, false}},
          {"spaceunits", {29, NrrdField::SpaceUnits, false, false}},
          {"space origin", {30, NrrdField::Other, false, true}},
          {"spaceorigin", {30, NrrdField::Other, false, true}},
          {"measurement frame", {31, NrrdField::Other, false, false}},
          {"measurementframe", {31, NrrdField::Other, false, false}},
          {"data file", {32, NrrdField::DataFile, false, true}},
          {"datafile", {32, NrrdField::DataFile, false, true}}};
        const std::string lower = Lower(name);
        for (const auto& entry : fields)
          if (lower == entry.name)
            return entry.info;
        return NrrdFieldInfo();
      }

      // Whether the toolkit reads a data file value as numbered files: its first "%" that is not
      // "%%" is followed by digits and "d".
      bool IsNrrdNumbered(const std::string& value)
      {
        std::size_t percent = value.find('%');
        while (percent != std::string::npos && percent + 1 < value.size() && value[percent + 1] == '%')
        {
          if (percent + 2 >= value.size())
            return false;
          percent = value.find('%', percent + 2);
        }
        if (percent == std::string::npos || percent + 1 >= value.size())
          return false;
        std::size_t i = percent + 1;
        while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])))
          ++i;
        return i < value.size() && value[i] == 'd';
      }

      std::string NrrdEncodingName(const std::string& value)
      {
        static const std::pair<const char*, const char*> names[] = {
          {"raw", "raw"}, {"txt", "ascii"}, {"text", "ascii"}, {"ascii", "ascii"}, {"hex", "hex"},
          {"gz", "gzip"}, {"gzip", "gzip"}, {"bz2", "bzip2"}, {"bzip2", "bzip2"}};
        const std::string lower = Lower(value);
        for (const auto& entry : names)
          if (lower == entry.first)
            return entry.second;
        return std::string();
      }

      // One unsigned or signed value as the toolkit scans it ("%u", "%ld"): leading blanks
      // skipped, what follows the number ignored.
      bool ScanNrrdValue(const std::string& value, std::int64_t& result, bool isUnsigned)
      {
        if (isUnsigned)
        {
          unsigned int number = 0;
          if (std::sscanf(value.c_str(), "%u", &number) != 1)
            return false;
          result = number;
          return true;
        }
        long number = 0;
        if (std::sscanf(value.c_str(), "%ld", &number) != 1)
          return false;
        result = number;
        return true;
      }

      // The block size the toolkit reads: the digits that start the value, each taken into a
      // size_t that wraps (18446744073709551616 is 0); 0 when there are none.
      std::uint64_t NrrdBlockSize(const std::string& value)
      {
        std::uint64_t size = 0;
        for (std::size_t i = 0; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
          size = size * 10 + static_cast<std::uint64_t>(value[i] - '0');
        return size;
      }

      // "format min max step [dimension]", as the toolkit splits it.
      void ReadNrrdNumbered(const std::string& path, const std::string& value, NrrdHeader& header)
      {
        const std::size_t end = value.find_first_of(" \t");
        header.format = value.substr(0, end);
        const std::string numbers = end == std::string::npos ? std::string() : value.substr(end);
        int first = 0;
        int last = 0;
        int step = 0;
        unsigned int dimension = 0;
        const int read = std::sscanf(numbers.c_str(), "%d %d %d %u", &first, &last, &step, &dimension);
        if (read < 3)
          Refuse(path, "the data file has no numbered-file range (first, last and step)");
        header.first = first;
        header.last = last;
        header.step = step;
        header.fileDimension = read == 4 ? dimension : static_cast<std::int64_t>(header.sizes.size()) - 1;
        if (header.fileDimension < 1 || header.fileDimension > static_cast<std::int64_t>(header.sizes.size()))
          Refuse(path, "the data file's dimension " + std::to_string(header.fileDimension) + " is not between 1 and " +
                         std::to_string(header.sizes.size()));
        if (step == 0 || (header.last - header.first) * step < 0)
          Refuse(path, "the data file has an invalid numbered-file range");
        // The toolkit counts in int: its last number plus the step must not overflow.
        if (header.last + step > std::numeric_limits<int>::max() || header.last + step < std::numeric_limits<int>::min())
          Refuse(path, "the data file has an invalid numbered-file range");
        if ((header.last - header.first) / step >= static_cast<std::int64_t>(MaxTimeSteps))
          Refuse(path, "the data file names more than " + std::to_string(MaxTimeSteps) + " files");
        // The toolkit prints the name into a buffer ten characters longer than the format.
        CheckNumberedFormat(path, header.format, "the data file", 10);
      }

      // The names after "data file: LIST [dimension]", one a line to the end of the file, empty
      // lines and blanks included, as the toolkit reads them.
      void ReadNrrdList(const std::string& path, FileCursor& in, const std::string& value, NrrdHeader& header)
      {
        const std::string rest = value.substr(4);
        header.fileDimension = static_cast<std::int64_t>(header.sizes.size()) - 1;
        if (!rest.empty())
        {
          unsigned int dimension = 0;
          if (std::sscanf(rest.c_str(), "%u", &dimension) != 1)
            Refuse(path, "the data file LIST is followed by \"" + rest.substr(0, 40) + "\", not a dimension");
          header.fileDimension = dimension;
        }
        if (header.fileDimension < 1 || header.fileDimension > static_cast<std::int64_t>(header.sizes.size()))
          Refuse(path, "the data file's dimension " + std::to_string(header.fileDimension) + " is not between 1 and " +
                         std::to_string(header.sizes.size()));
        std::string line;
        bool cut = false;
        while (ReadNrrdLine(in, line, MaxListedName, &cut))
        {
          if (cut)
            Refuse(path, "a listed data file name longer than " + std::to_string(MaxListedName) + " characters");
          if (header.names.size() >= MaxTimeSteps)
            Refuse(path, "the header lists more than " + std::to_string(MaxTimeSteps) + " data files");
          header.names.push_back(line);
        }
        // The toolkit keeps a last name without its line end only when it is longer than its
        // line buffer happens to be.
        if (!line.empty())
          Refuse(path, "the last listed data file name has no line end");
      }
    }

    namespace
    {
      // The field a line names before its first ": " (an index of -1: none).
      NrrdFieldInfo NrrdLineField(const std::string& line)
      {
        const auto colon = line.find(": ");
        return colon == std::string::npos ? NrrdFieldInfo() : NrrdFieldOf(line.substr(0, colon));
      }

      // A comment, or a key and its value (a line naming no field): lines the header reader
      // passes over.
      bool IsNrrdSkippedLine(const std::string& line, const NrrdFieldInfo& info)
      {
        return line[0] == '#' || (info.index < 0 && line.find(":=") != std::string::npos);
      }

      // The toolkit's buffer for header lines. It starts at three characters and reads a line in
      // pieces of its size less one, doubling after each piece that does not end the line and
      // tripling once one has; each piece counts up to its first NUL byte. A last line without
      // its end is dropped when its first piece holds it, and otherwise read without its last
      // piece (found against the toolkit's reader with lines of every length around the
      // buffer's sizes).
      class NrrdLineBuffer
      {
      public:
        // The text the toolkit reads of a line that has its end.
        std::string Read(const std::string& line) { return *Take(line, true); }
        // The text it reads of a last line without its end; nothing when it drops the line.
        std::optional<std::string> ReadLast(const std::string& line) { return Take(line, false); }

      private:
        // Whether a piece holds the `rest` of the line: a piece that fills the buffer ends the
        // line when the line end follows it, but makes one more, empty piece before the end of
        // the file.
        bool Holds(std::size_t rest, bool ended) const { return rest + (ended ? 1 : 2) <= m_Size; }

        static std::string UpToNul(const std::string& piece) { return piece.substr(0, piece.find('\0')); }

        std::optional<std::string> Take(const std::string& line, bool ended)
        {
          if (m_Size == 0)
            m_Size = 3;
          if (Holds(line.size(), ended))
            return ended ? std::optional<std::string>(UpToNul(line)) : std::nullopt;
          std::string text;
          std::size_t start = 0;
          do
          {
            text += UpToNul(line.substr(start, m_Size - 1));
            start += m_Size - 1;
            m_Size *= 2;
          } while (!Holds(line.size() - start, ended));
          m_Size *= 3;
          return ended ? text + UpToNul(line.substr(start)) : text;
        }

        std::size_t m_Size = 0;
      };

      // The header's fields, line by line, as the toolkit reads them.
      class NrrdHeaderReader
      {
      public:
        NrrdHeaderReader(const std::string& path, FileCursor& in) : m_Path(path), m_In(in) {}

        // A line the toolkit reads as a header line, as far as it reads it.
        void Line(const std::string& line)
        {
          if (line.empty())
            Refuse(m_Path, "a header line that starts with a NUL byte");
          const NrrdFieldInfo info = NrrdLineField(line);
          if (IsNrrdSkippedLine(line, info))
            return;
          if (info.index < 0)
            Refuse(m_Path, "a header line without a field or \":=\": \"" + line.substr(0, 40) + "\"");
          const auto colon = line.find(": ");
          const std::string name = line.substr(0, colon);
          if (m_Seen[info.index])
            Refuse(m_Path, "the field \"" + name + "\" is given twice");
          m_Seen[info.index] = true;
          // The toolkit fails on a field of each axis before it knows how many axes there are,
          // and leaks.
          if (info.perAxis && m_Dimension == 0)
            Refuse(m_Path, info.field == NrrdField::Sizes ? std::string("sizes come before the dimension")
                                                          : "the field \"" + name + "\" comes before the dimension");
          const std::size_t start = line.find_first_not_of(" \t", colon + 2);
          Value(info.field, start == std::string::npos ? std::string() : line.substr(start));
        }

        // The last line of the file, which has no line end, of which the toolkit reads `text`
        // (nothing: it drops the line). The image loses nothing when the toolkit drops a line
        // that is no field the image takes (blanks, a stray word, a comment), or cuts a field
        // the image does not take.
        void LastLine(const std::string& line, const std::optional<std::string>& text)
        {
          const NrrdFieldInfo info = NrrdLineField(line);
          if (text && (*text == line || !info.taken))
          {
            Line(*text);
            return;
          }
          if (!text && !info.taken)
            return;
          Refuse(m_Path, "the header's last line has no line end: the toolkit would " +
                           std::string(text ? "read its \"" : "drop its \"") + line.substr(0, line.find(": ")) +
                           (text ? "\" cut" : "\""));
        }

        NrrdHeader header;

      private:
        void Value(NrrdField field, const std::string& value)
        {
          switch (field)
          {
            case NrrdField::Dimension:
              if (!ScanNrrdValue(value, m_Dimension, true) || m_Dimension < 1 || m_Dimension > 16)
                Refuse(m_Path, "dimension \"" + value.substr(0, 40) + "\" is not between 1 and 16");
              break;
            case NrrdField::Sizes:
            {
              const auto words = SplitWords(value);
              if (static_cast<std::int64_t>(words.size()) != m_Dimension)
                Refuse(m_Path, "the number of sizes differs from the dimension");
              for (const auto& word : words)
              {
                std::int64_t size = 0;
                if (!ParseInt(word, size) || size < 1)
                  Refuse(m_Path, "invalid size \"" + word.substr(0, 40) + "\"");
                header.sizes.push_back(size);
              }
              break;
            }
            case NrrdField::Type:
              header.typeName = Lower(value);
              header.typeSize = NrrdTypeSize(header.typeName);
              if (header.typeSize == 0)
                Refuse(m_Path, "unsupported type \"" + value.substr(0, 40) + "\"");
              break;
            case NrrdField::Encoding:
              header.encoding = NrrdEncodingName(value);
              if (header.encoding.empty())
                Refuse(m_Path, "unsupported encoding \"" + value.substr(0, 40) + "\"");
              break;
            case NrrdField::LineSkip:
              if (!ScanNrrdValue(value, header.lineSkip, true) || header.lineSkip > std::numeric_limits<int>::max())
                Refuse(m_Path, "invalid line skip \"" + value.substr(0, 40) + "\"");
              break;
            case NrrdField::ByteSkip:
              if (!ScanNrrdValue(value, header.byteSkip, false) || header.byteSkip > std::numeric_limits<int>::max() ||
                  header.byteSkip < std::numeric_limits<int>::min())
                Refuse(m_Path, "invalid byte skip \"" + value.substr(0, 40) + "\"");
              break;
            case NrrdField::DataFile:
              DataFile(value);
              break;
            case NrrdField::BlockSize:
              // Only data of the block type, which the image cannot take, have one; with any
              // other type the toolkit fails on a size but zero, and leaks.
              if (NrrdBlockSize(value) != 0)
                Refuse(m_Path, "a block size, which only data of the block type have");
              break;
            case NrrdField::Kinds:
              header.kinds = value;
              break;
            case NrrdField::Labels:
              header.labels = value;
              break;
            case NrrdField::Units:
              header.units = value;
              break;
            case NrrdField::Space:
              header.space = value;
              break;
            case NrrdField::SpaceDimension:
              ScanNrrdValue(value, header.spaceDimension, true);
              break;
            case NrrdField::SpaceUnits:
              header.spaceUnits = value;
              break;
            case NrrdField::Other:
              break;
          }
        }

        void DataFile(const std::string& value)
        {
          if (m_Dimension == 0 && value.compare(0, 4, "LIST") == 0)
            Refuse(m_Path, "the data file LIST comes before the dimension");
          if (IsNrrdNumbered(value))
          {
            if (m_Dimension == 0 || header.sizes.empty())
              Refuse(m_Path, "numbered data files come before the dimension and sizes");
            header.form = NrrdDataForm::Numbered;
            ReadNrrdNumbered(m_Path, value, header);
          }
          else if (value.compare(0, 4, "LIST") == 0)
          {
            if (header.sizes.empty() || header.typeSize == 0 || header.encoding.empty())
              Refuse(m_Path, "the data file LIST comes before the sizes, type and encoding");
            header.form = NrrdDataForm::List;
            ReadNrrdList(m_Path, m_In, value, header);
          }
          else
          {
            header.form = NrrdDataForm::Single;
            header.names = {value};
          }
        }

        const std::string& m_Path;
        FileCursor& m_In;
        std::int64_t m_Dimension = 0;
        bool m_Seen[33] = {};
      };
    }

    NrrdHeader ReadNrrdHeader(const std::string& path)
    {
      FileCursor in(path);
      std::string line;
      if (!ReadNrrdLine(in, line, 64) || line.size() != 8 || line.compare(0, 7, "NRRD000") != 0 || line[7] < '1' ||
          line[7] > '5')
        Refuse(path, "not a NRRD file (no NRRD000x magic)");
      NrrdLineBuffer buffer;
      buffer.Read(line);
      NrrdHeaderReader reader(path, in);
      bool cut = false;
      int count = 0;
      bool blank = false;
      for (;;)
      {
        const bool ended = ReadNrrdLine(in, line, 65536, &cut);
        if (cut)
          Refuse(path, "a header line longer than 65536 characters");
        if (!ended || line.empty())
        {
          blank = ended;
          break;
        }
        if (++count > MaxHeaderLines)
          Refuse(path, "the header has too many lines");
        reader.Line(buffer.Read(line));
      }
      if (!blank && !line.empty())
        reader.LastLine(line, buffer.ReadLast(line));
      NrrdHeader& header = reader.header;
      if (header.sizes.empty() || header.typeSize == 0 || header.encoding.empty())
        Refuse(path, "the header lacks the dimension, sizes, type or encoding");
      if (header.form == NrrdDataForm::Attached && !blank)
        Refuse(path, "the header ends without a data file or the blank line before its data");
      CheckNrrdFieldValues(path, header);
      header.headerEnd = in.Position();
      return header;
    }
  }
}
