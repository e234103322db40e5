#include "mitkFilePreflightImageHeaders.h"

#include "mitkFilePreflight.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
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
        const auto equal = text.find('=');
        if (equal == std::string::npos)
          Refuse(path, "a header line without \"=\": \"" + text.substr(0, 40) + "\"");
        const std::string key = Trim(text.substr(0, equal));
        const std::string value = Trim(text.substr(equal + 1));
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
        DataFile
      };

      // The toolkit's field names and their other spellings; -1: not a field.
      int NrrdFieldIndex(const std::string& name, NrrdField& field)
      {
        static const struct
        {
          const char* name;
          int index;
          NrrdField field;
        } fields[] = {
          {"#", 1, NrrdField::Other}, {"content", 2, NrrdField::Other}, {"number", 3, NrrdField::Other},
          {"type", 4, NrrdField::Type}, {"block size", 5, NrrdField::Other}, {"blocksize", 5, NrrdField::Other},
          {"dimension", 6, NrrdField::Dimension}, {"space", 7, NrrdField::Other},
          {"space dimension", 8, NrrdField::Other}, {"spacedimension", 8, NrrdField::Other},
          {"sizes", 9, NrrdField::Sizes}, {"spacings", 10, NrrdField::Other}, {"thicknesses", 11, NrrdField::Other},
          {"axis mins", 12, NrrdField::Other}, {"axismins", 12, NrrdField::Other}, {"axis maxs", 13, NrrdField::Other},
          {"axismaxs", 13, NrrdField::Other}, {"space directions", 14, NrrdField::Other},
          {"spacedirections", 14, NrrdField::Other}, {"centers", 15, NrrdField::Other},
          {"centerings", 15, NrrdField::Other}, {"kinds", 16, NrrdField::Other}, {"labels", 17, NrrdField::Other},
          {"units", 18, NrrdField::Other}, {"min", 19, NrrdField::Other}, {"max", 20, NrrdField::Other},
          {"old min", 21, NrrdField::Other}, {"oldmin", 21, NrrdField::Other}, {"old max", 22, NrrdField::Other},
          {"oldmax", 22, NrrdField::Other}, {"endian", 23, NrrdField::Other}, {"encoding", 24, NrrdField::Encoding},
          {"line skip", 25, NrrdField::LineSkip}, {"lineskip", 25, NrrdField::LineSkip},
          {"byte skip", 26, NrrdField::ByteSkip}, {"byteskip", 26, NrrdField::ByteSkip},
          {"key/value", 27, NrrdField::Other}, {"sample units", 28, NrrdField::Other},
          {"sampleunits", 28, NrrdField::Other}, {"space units", 29, NrrdField::Other},
          {"spaceunits", 29, NrrdField::Other}, {"space origin", 30, NrrdField::Other},
          {"spaceorigin", 30, NrrdField::Other}, {"measurement frame", 31, NrrdField::Other},
          {"measurementframe", 31, NrrdField::Other}, {"data file", 32, NrrdField::DataFile},
          {"datafile", 32, NrrdField::DataFile}};
        const std::string lower = Lower(name);
        for (const auto& entry : fields)
          if (lower == entry.name)
          {
            field = entry.field;
            return entry.index;
          }
        return -1;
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
      // The index of the field a line names before its first ": " (-1: none).
      int NrrdLineField(const std::string& line, NrrdField& field)
      {
        const auto colon = line.find(": ");
        return colon == std::string::npos ? -1 : NrrdFieldIndex(line.substr(0, colon), field);
      }

      // A comment, or a key and its value (a line naming no field, `index` -1): lines the
      // header reader passes over.
      bool IsNrrdSkippedLine(const std::string& line, int index)
      {
        return line[0] == '#' || (index < 0 && line.find(":=") != std::string::npos);
      }
    }

    NrrdHeader ReadNrrdHeader(const std::string& path)
    {
      FileCursor in(path);
      std::string line;
      if (!ReadNrrdLine(in, line, 64) || line.size() != 8 || line.compare(0, 7, "NRRD000") != 0 || line[7] < '1' ||
          line[7] > '5')
        Refuse(path, "not a NRRD file (no NRRD000x magic)");
      NrrdHeader header;
      std::int64_t dimension = 0;
      bool seen[33] = {};
      bool cut = false;
      int count = 0;
      bool blank = false;
      while (ReadNrrdLine(in, line, 65536, &cut))
      {
        if (cut)
          Refuse(path, "a header line longer than 65536 characters");
        if (++count > MaxHeaderLines)
          Refuse(path, "the header has too many lines");
        if (line.empty())
        {
          blank = true;
          break;
        }
        NrrdField field = NrrdField::Other;
        const int index = NrrdLineField(line, field);
        if (IsNrrdSkippedLine(line, index))
          continue;
        if (index < 0)
          Refuse(path, "a header line without a field or \":=\": \"" + line.substr(0, 40) + "\"");
        const auto colon = line.find(": ");
        if (seen[index])
          Refuse(path, "the field \"" + line.substr(0, colon) + "\" is given twice");
        seen[index] = true;
        const std::size_t start = line.find_first_not_of(" \t", colon + 2);
        const std::string value = start == std::string::npos ? std::string() : line.substr(start);
        switch (field)
        {
          case NrrdField::Dimension:
            if (!ScanNrrdValue(value, dimension, true) || dimension < 1 || dimension > 16)
              Refuse(path, "dimension \"" + value.substr(0, 40) + "\" is not between 1 and 16");
            break;
          case NrrdField::Sizes:
          {
            if (dimension == 0)
              Refuse(path, "sizes come before the dimension");
            const auto words = SplitWords(value);
            if (static_cast<std::int64_t>(words.size()) != dimension)
              Refuse(path, "the number of sizes differs from the dimension");
            for (const auto& word : words)
            {
              std::int64_t size = 0;
              if (!ParseInt(word, size) || size < 1)
                Refuse(path, "invalid size \"" + word.substr(0, 40) + "\"");
              header.sizes.push_back(size);
            }
            break;
          }
          case NrrdField::Type:
            header.typeName = Lower(value);
            header.typeSize = NrrdTypeSize(header.typeName);
            if (header.typeSize == 0)
              Refuse(path, "unsupported type \"" + value.substr(0, 40) + "\"");
            break;
          case NrrdField::Encoding:
            header.encoding = NrrdEncodingName(value);
            if (header.encoding.empty())
              Refuse(path, "unsupported encoding \"" + value.substr(0, 40) + "\"");
            break;
          case NrrdField::LineSkip:
            if (!ScanNrrdValue(value, header.lineSkip, true) || header.lineSkip > std::numeric_limits<int>::max())
              Refuse(path, "invalid line skip \"" + value.substr(0, 40) + "\"");
            break;
          case NrrdField::ByteSkip:
            if (!ScanNrrdValue(value, header.byteSkip, false) || header.byteSkip > std::numeric_limits<int>::max() ||
                header.byteSkip < std::numeric_limits<int>::min())
              Refuse(path, "invalid byte skip \"" + value.substr(0, 40) + "\"");
            break;
          case NrrdField::DataFile:
            if (dimension == 0 && value.compare(0, 4, "LIST") == 0)
              Refuse(path, "the data file LIST comes before the dimension");
            if (IsNrrdNumbered(value))
            {
              if (dimension == 0 || header.sizes.empty())
                Refuse(path, "numbered data files come before the dimension and sizes");
              header.form = NrrdDataForm::Numbered;
              ReadNrrdNumbered(path, value, header);
            }
            else if (value.compare(0, 4, "LIST") == 0)
            {
              if (header.sizes.empty() || header.typeSize == 0 || header.encoding.empty())
                Refuse(path, "the data file LIST comes before the sizes, type and encoding");
              header.form = NrrdDataForm::List;
              ReadNrrdList(path, in, value, header);
            }
            else
            {
              header.form = NrrdDataForm::Single;
              header.names = {value};
            }
            break;
          case NrrdField::Other:
            break;
        }
      }
      // The toolkit skips a last comment or key/value line without its line end; it cannot
      // read a last field so.
      NrrdField lastField = NrrdField::Other;
      if (!blank && !line.empty() && !IsNrrdSkippedLine(line, NrrdLineField(line, lastField)))
        Refuse(path, "the header's last line has no line end");
      if (header.sizes.empty() || header.typeSize == 0 || header.encoding.empty())
        Refuse(path, "the header lacks the dimension, sizes, type or encoding");
      if (header.form == NrrdDataForm::Attached && !blank)
        Refuse(path, "the header ends without a data file or the blank line before its data");
      header.headerEnd = in.Position();
      return header;
    }
  }
}
