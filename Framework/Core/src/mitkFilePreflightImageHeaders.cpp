#include "mitkFilePreflightImageHeaders.h"

#include <cmath>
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

    void CheckPattern(const std::string& path, const std::vector<std::string>& words, const std::string& field)
    {
      bool numbered = false;
      if (words.empty() || !IsNumberedPattern(words[0], numbered) || !numbered)
        Refuse(path, field + " holds a format other than the numbered-file pattern (%d or %0Nd)");
      std::int64_t first = 0;
      std::int64_t last = 0;
      std::int64_t step = 1;
      if (words.size() < 3 || !ParseInt(words[1], first) || !ParseInt(words[2], last) ||
          (words.size() > 3 && !ParseInt(words[3], step)))
        Refuse(path, field + " has an invalid numbered-file range");
      if (step == 0 || (last - first) / step < 0 || (last - first) / step >= static_cast<std::int64_t>(MaxTimeSteps))
        Refuse(path, field + " has an invalid numbered-file range");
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

    NrrdHeader ReadNrrdHeader(const std::string& path, FileCursor& in)
    {
      std::string line;
      if (!in.Line(line, 64) || line.compare(0, 7, "NRRD000") != 0)
        Refuse(path, "not a NRRD file (no NRRD000x magic)");
      std::int64_t dimension = 0;
      NrrdHeader header;
      bool cut = false;
      int count = 0;
      while (in.Line(line, 65536, &cut))
      {
        if (cut)
          Refuse(path, "a header line longer than 65536 characters");
        if (++count > MaxHeaderLines)
          Refuse(path, "the header has too many lines");
        if (line.empty())
          break;
        if (line[0] == '#' || line.find(":=") != std::string::npos)
          continue;
        const auto colon = line.find(": ");
        if (colon == std::string::npos)
          Refuse(path, "a header line without \": \": \"" + line.substr(0, 40) + "\"");
        const std::string field = Lower(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 2));
        if (field == "dimension")
        {
          if (!ParseInt(value, dimension) || dimension < 1 || dimension > 16)
            Refuse(path, "dimension \"" + value.substr(0, 40) + "\" is not between 1 and 16");
        }
        else if (field == "sizes")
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
        }
        else if (field == "type")
        {
          header.typeName = Lower(value);
          header.typeSize = NrrdTypeSize(header.typeName);
          if (header.typeSize == 0)
            Refuse(path, "unsupported type \"" + value.substr(0, 40) + "\"");
        }
        else if (field == "encoding")
          header.encoding = Lower(value);
        else if (field == "data file" || field == "datafile")
        {
          header.dataFile = value;
          break;
        }
        else if (field == "byte skip" || field == "byteskip")
        {
          if (!ParseInt(value, header.byteSkip) || header.byteSkip < -1)
            Refuse(path, "invalid byte skip \"" + value.substr(0, 40) + "\"");
        }
        else if (field == "line skip" || field == "lineskip")
        {
          if (!ParseInt(value, header.lineSkip) || header.lineSkip < 0)
            Refuse(path, "invalid line skip \"" + value.substr(0, 40) + "\"");
        }
      }
      if (header.sizes.empty() || header.typeSize == 0 || header.encoding.empty())
        Refuse(path, "the header lacks the dimension, sizes, type or encoding");
      return header;
    }
  }
}
