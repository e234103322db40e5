#include "mitkFilePreflight.h"

#include "mitkFilePreflightUtil.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>
#include <limits>
#include <set>
#include <sstream>

namespace mitk
{
  namespace FilePreflight
  {
    namespace
    {
      struct ValueType
      {
        const char* name;
        int fileSize;   // bytes per value in a binary file; 0: bits, -1: strings
        int memorySize; // bytes per value once read
        bool integer;
        bool isSigned;
      };

      const ValueType ValueTypes[] = {
        {"bit", 0, 1, true, false},           {"unsigned_char", 1, 1, true, false},
        {"char", 1, 1, true, true},           {"signed_char", 1, 1, true, true},
        {"short", 2, 2, true, true},          {"unsigned_short", 2, 2, true, false},
        {"int", 4, 4, true, true},            {"unsigned_int", 4, 4, true, false},
        {"long", 8, 8, true, true},           {"unsigned_long", 8, 8, true, false},
        {"vtkidtype", 4, 8, true, true},      {"vtktypeint64", 8, 8, true, true},
        {"vtktypeuint64", 8, 8, true, false}, {"float", 4, 4, false, true},
        {"double", 8, 8, false, true},        {"string", -1, 32, false, false},
        {"utf8_string", -1, 32, false, false}};

      constexpr std::size_t MaxWord = 255;

      class LegacyVtkScanner
      {
      public:
        explicit LegacyVtkScanner(const std::string& path) : m_Path(path), m_In(path) {}

        PolyDataSummary Scan()
        {
          Header();
          std::string word;
          while (NextWord(word))
          {
            const std::string key = Lower(word);
            if (key == "dataset")
            {
              m_Summary.datasetType = DatasetType(Word("DATASET"));
              if (m_Summary.datasetType != "POLYDATA")
                return m_Summary;
              m_SeenDataset = true;
            }
            else if (key == "field")
              Field("FIELD", -1);
            else if (!m_SeenDataset)
              Refuse(m_Path, "\"" + Printable(word) + "\" before the DATASET keyword");
            else if (key == "points")
              Once(key, [&] { Points(); });
            else if (key == "vertices")
              Once(key, [&] { m_Summary.vertices = Cells("VERTICES"); });
            else if (key == "lines")
              Once(key, [&] { m_Summary.lines = Cells("LINES"); });
            else if (key == "polygons")
              Once(key, [&] { m_Summary.polygons = Cells("POLYGONS"); });
            else if (key == "triangle_strips")
              Once(key, [&] { m_Summary.strips = Cells("TRIANGLE_STRIPS"); });
            else if (key == "point_data" || key == "cell_data")
            {
              m_Pending = word;
              Attributes();
            }
            else
              Refuse(m_Path, "unknown keyword \"" + Printable(word) + "\"");
          }
          if (!m_SeenDataset)
            Refuse(m_Path, "the file has no DATASET keyword");
          if (m_MaxPointId >= m_Summary.points)
          {
            std::ostringstream reason;
            reason << "cells name point " << m_MaxPointId << " but the file has " << m_Summary.points << " points";
            Refuse(m_Path, reason.str());
          }
          return m_Summary;
        }

      private:
        // A geometry section may appear once (the toolkit would keep only the last one).
        template <typename Read>
        void Once(const std::string& key, Read read)
        {
          if (m_Seen.find(key) != m_Seen.end())
            Refuse(m_Path, Upper(key) + " appears twice");
          m_Seen.insert(key);
          read();
        }

        static std::string Upper(std::string text)
        {
          for (auto& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          return text;
        }

        // The toolkit compares only the start of the type: "POLYDATAX" is read as polydata.
        static std::string DatasetType(const std::string& word)
        {
          if (Lower(word).compare(0, 8, "polydata") == 0)
            return "POLYDATA";
          return Upper(word);
        }

        static std::string Printable(const std::string& text)
        {
          std::string result;
          for (char c : text.substr(0, 40))
            result.push_back(std::isprint(static_cast<unsigned char>(c)) ? c : '?');
          return result;
        }

        void Header()
        {
          std::string line;
          if (!m_In.Line(line, 256) || line.compare(0, 22, "# vtk DataFile Version") != 0)
            Refuse(m_Path, "not a legacy VTK file (no \"# vtk DataFile Version\" line)");
          m_Major = MajorVersion(line.substr(22));
          if (!m_In.Line(line, std::numeric_limits<std::size_t>::max() / 2))
            Refuse(m_Path, "the file ends inside the header");
          const std::string format = Lower(Word("the header"));
          if (format.compare(0, 5, "ascii") == 0)
            m_Binary = false;
          else if (format.compare(0, 6, "binary") == 0)
            m_Binary = true;
          else
            Refuse(m_Path, "the file type is neither ASCII nor BINARY");
          m_Summary.binary = m_Binary;
        }

        // The toolkit reads "%d.%d" after the version text and takes 0 when that fails; the
        // major version decides the cell layout (offsets from 5 on).
        std::int64_t MajorVersion(const std::string& text)
        {
          std::size_t i = 0;
          auto number = [&](std::int64_t& value) {
            while (i < text.size() && IsSpace(text[i]))
              ++i;
            const std::size_t start = i;
            if (i < text.size() && (text[i] == '-' || text[i] == '+'))
              ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
              ++i;
            if (i == start || !std::isdigit(static_cast<unsigned char>(text[i - 1])))
              return false;
            if (!ParseInt(text.substr(start, i - start), value) || value < -1000 || value > 1000)
              Refuse(m_Path, "unsupported file version \"" + Printable(text) + "\"");
            return true;
          };
          std::int64_t major = 0;
          std::int64_t minor = 0;
          if (!number(major) || i >= text.size() || text[i] != '.')
            return 0;
          ++i;
          return number(minor) ? major : 0;
        }

        static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

        bool NextWord(std::string& word)
        {
          if (!m_Pending.empty())
          {
            word.swap(m_Pending);
            m_Pending.clear();
            return true;
          }
          word.clear();
          int c = m_In.Peek();
          while (c >= 0 && IsSpace(c))
          {
            m_In.Get();
            c = m_In.Peek();
          }
          if (c < 0)
            return false;
          while (c >= 0 && !IsSpace(c))
          {
            if (word.size() >= MaxWord)
              Refuse(m_Path, "a word longer than 255 characters");
            word.push_back(static_cast<char>(m_In.Get()));
            c = m_In.Peek();
          }
          return true;
        }

        std::string Word(const std::string& context)
        {
          std::string word;
          if (!NextWord(word))
            Refuse(m_Path, "the file ends inside " + context);
          return word;
        }

        std::int64_t Count(const std::string& context, std::int64_t max = std::numeric_limits<std::int64_t>::max())
        {
          const std::string word = Word(context);
          std::int64_t value = 0;
          if (!ParseInt(word, value) || value < 0 || value > max)
            Refuse(m_Path, "invalid count \"" + Printable(word) + "\" in " + context);
          return value;
        }

        const ValueType& Type(const std::string& name, const std::string& context)
        {
          const std::string key = Lower(name);
          for (const auto& type : ValueTypes)
            if (key == type.name)
              return type;
          Refuse(m_Path, "unknown data type \"" + Printable(name) + "\" in " + context);
        }

        // Binary data starts after the end of the line that declares it.
        void EndOfLine(const std::string& context)
        {
          std::size_t count = 0;
          for (int c = m_In.Get(); c != '\n'; c = m_In.Get())
          {
            if (c < 0)
              Refuse(m_Path, "the file ends before the data of " + context);
            if (++count > MaxWord)
              Refuse(m_Path, "unexpected text after the declaration of " + context);
          }
        }

        // Checks that `values` values of `type` fit in memory and in what is left of the file.
        void CheckRoom(const ValueType& type, std::uint64_t values, const std::string& context)
        {
          std::ostringstream what;
          what << context << " (" << values << " values)";
          CheckMemory(m_Path, static_cast<double>(values) * type.memorySize, what.str());
          const std::uint64_t left = m_In.Remaining();
          double needed = 0;
          if (m_Binary && type.fileSize > 0)
            needed = static_cast<double>(values) * type.fileSize;
          else if (m_Binary && type.fileSize == 0)
            needed = static_cast<double>((values + 7) / 8);
          else
            needed = values == 0 ? 0.0 : 2.0 * static_cast<double>(values) - 1.0;
          if (needed > static_cast<double>(left))
          {
            std::ostringstream reason;
            reason << context << " declares " << values << " values, more than the " << left
                   << " bytes left in the file hold";
            Refuse(m_Path, reason.str());
          }
        }

        std::uint64_t Product(std::uint64_t a, std::uint64_t b, const std::string& context)
        {
          if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
            Refuse(m_Path, context + " declares too many values");
          return a * b;
        }

        // Skips the values of one array (and its METADATA block).
        void Array(std::uint64_t tuples, std::uint64_t components, const std::string& typeName,
                   const std::string& context)
        {
          const ValueType& type = Type(typeName, context);
          const std::uint64_t values = Product(tuples, components, context);
          if (m_Binary && type.fileSize < 0)
            Refuse(m_Path, "string arrays in binary files are not supported (" + context + ")");
          CheckRoom(type, values, context);
          if (m_Binary)
          {
            // The toolkit reads nothing, not even the line end, for an empty binary array.
            if (values > 0)
            {
              EndOfLine(context);
              const std::uint64_t bytes = type.fileSize == 0 ? (values + 7) / 8 : values * type.fileSize;
              if (!m_In.Skip(bytes))
                Refuse(m_Path, "the file ends inside the data of " + context);
            }
          }
          else if (type.fileSize < 0)
          {
            EndOfLine(context);
            std::string line;
            for (std::uint64_t i = 0; i < values; ++i)
              if (!m_In.Line(line, 0))
                Refuse(m_Path, "the file ends inside the data of " + context);
          }
          else
          {
            std::string word;
            for (std::uint64_t i = 0; i < values; ++i)
            {
              if (!NextWord(word))
                Refuse(m_Path, "the file ends inside the data of " + context);
              if (!IsValue(word, type))
                Refuse(m_Path, "\"" + Printable(word) + "\" is not a " + type.name + " value in " + context);
            }
          }
          Metadata(context, components);
        }

        // Whether the toolkit's stream extraction takes the word whole as a value of the type
        // (a value it cannot take fails the read, and the toolkit then reads on from a closed
        // stream).
        static bool IsValue(const std::string& word, const ValueType& type)
        {
          if (type.integer)
          {
            std::int64_t value = 0;
            if (!ParseInt(word, value))
              return false;
            // char types and bits are read through int.
            const int bits = type.memorySize == 1 ? 32 : 8 * type.memorySize;
            if (bits >= 64)
              return type.isSigned || value >= 0;
            const std::int64_t max = (std::int64_t(1) << (type.isSigned || type.memorySize == 1 ? bits - 1 : bits)) - 1;
            const std::int64_t min = type.isSigned || type.memorySize == 1 ? -max - 1 : 0;
            return value >= min && value <= max;
          }
          // [+-] digits [. digits] [(e|E) [+-] digits], at least one mantissa digit.
          std::size_t i = 0;
          const std::size_t n = word.size();
          if (i < n && (word[i] == '+' || word[i] == '-'))
            ++i;
          std::size_t digits = 0;
          while (i < n && std::isdigit(static_cast<unsigned char>(word[i])))
            ++i, ++digits;
          if (i < n && word[i] == '.')
            for (++i; i < n && std::isdigit(static_cast<unsigned char>(word[i])); ++i)
              ++digits;
          if (digits == 0)
            return false;
          bool exponent = false;
          if (i < n && (word[i] == 'e' || word[i] == 'E'))
          {
            exponent = true;
            ++i;
            if (i < n && (word[i] == '+' || word[i] == '-'))
              ++i;
            const std::size_t start = i;
            while (i < n && std::isdigit(static_cast<unsigned char>(word[i])))
              ++i;
            if (i == start)
              return false;
          }
          if (i != n)
            return false;
          if (!exponent && digits <= 30)
            return true;
          const double value = std::strtod(word.c_str(), nullptr);
          const double max = type.memorySize == 4 ? static_cast<double>(std::numeric_limits<float>::max())
                                                  : std::numeric_limits<double>::max();
          return std::abs(value) <= max;
        }

        // Reads `values` integers of one array and hands each to `take`. Arrays (not the
        // cells of files before version 5) may be followed by a METADATA block.
        template <typename Take>
        void Integers(std::uint64_t values, const std::string& typeName, const std::string& context, bool array,
                      Take take)
        {
          const ValueType& type = Type(typeName, context);
          if (!type.integer || type.fileSize <= 0)
            Refuse(m_Path, "non-integer data type \"" + Printable(typeName) + "\" in " + context);
          CheckRoom(type, values, context);
          if (m_Binary && (values > 0 || !array))
          {
            // Big-endian values, decoded a block at a time.
            EndOfLine(context);
            const auto size = static_cast<std::size_t>(type.fileSize);
            const int bits = 8 * type.fileSize;
            std::uint64_t left = values;
            while (left > 0)
            {
              const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, m_Block.size() / size));
              if (!m_In.Read(m_Block.data(), count * size))
                Refuse(m_Path, "the file ends inside the data of " + context);
              for (std::size_t i = 0; i < count; ++i)
              {
                const unsigned char* bytes = m_Block.data() + i * size;
                std::uint64_t raw = 0;
                for (std::size_t b = 0; b < size; ++b)
                  raw = (raw << 8) | bytes[b];
                std::int64_t value = 0;
                if (type.isSigned && bits < 64 && (raw >> (bits - 1)) != 0)
                  value = static_cast<std::int64_t>(raw) - (static_cast<std::int64_t>(1) << bits);
                else if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                  value = -1;
                else
                  value = static_cast<std::int64_t>(raw);
                take(value);
              }
              left -= count;
            }
          }
          else if (!m_Binary)
          {
            std::string word;
            for (std::uint64_t i = 0; i < values; ++i)
            {
              std::int64_t value = 0;
              if (!NextWord(word))
                Refuse(m_Path, "the file ends inside the data of " + context);
              if (!ParseInt(word, value))
                Refuse(m_Path, "\"" + Printable(word) + "\" is not an integer in " + context);
              take(value);
            }
          }
          if (array)
            Metadata(context, 1);
        }

        // An optional METADATA block after an array, where the toolkit takes it.
        void Metadata(const std::string& context, std::uint64_t components)
        {
          if (!m_Stream.is_open())
          {
            m_Stream.open(m_Path, std::ios::in | std::ios::binary);
            if (!m_Stream)
              Refuse(m_Path, "the file cannot be opened");
          }
          const std::uint64_t end =
            SkipLegacyMetadata(m_Path, m_Stream, m_In.Size(), m_In.Position(), components, context);
          if (end > m_In.Position() && !m_In.Skip(end - m_In.Position()))
            Refuse(m_Path, "the file ends inside the METADATA block of " + context);
        }

        void Points()
        {
          const std::int64_t n = Count("POINTS");
          const std::string type = Word("POINTS");
          Array(static_cast<std::uint64_t>(n), 3, type, "POINTS");
          m_Summary.points = n;
        }

        void NoteId(std::int64_t id, const std::string& context)
        {
          if (id < 0)
            Refuse(m_Path, "a negative point id in " + context);
          if (id > m_MaxPointId)
            m_MaxPointId = id;
        }

        // One cell section; returns its number of cells.
        std::int64_t Cells(const std::string& keyword)
        {
          const std::int64_t n = Count(keyword);
          const std::int64_t size = Count(keyword);
          if (m_Major >= 5)
            return OffsetCells(keyword, n, size);
          return LegacyCells(keyword, n, size);
        }

        std::int64_t OffsetCells(const std::string& keyword, std::int64_t offsets, std::int64_t size)
        {
          if (offsets == 0 && size != 0)
            Refuse(m_Path, keyword + " declares connectivity without offsets");
          if (Lower(Word(keyword)) != "offsets")
            Refuse(m_Path, keyword + " has no OFFSETS array");
          std::int64_t index = 0;
          std::int64_t previous = 0;
          const std::string offsetsContext = keyword + " OFFSETS";
          Integers(static_cast<std::uint64_t>(offsets), Word(keyword), offsetsContext, true, [&](std::int64_t value) {
            if ((index == 0 && value != 0) || value < previous || value > size ||
                (index == offsets - 1 && value != size))
              Refuse(m_Path, "the offsets of " + keyword + " disagree with its connectivity size");
            previous = value;
            ++index;
          });
          if (Lower(Word(keyword)) != "connectivity")
            Refuse(m_Path, keyword + " has no CONNECTIVITY array");
          const std::string connectivityContext = keyword + " CONNECTIVITY";
          Integers(static_cast<std::uint64_t>(size), Word(keyword), connectivityContext, true,
                   [&](std::int64_t id) { NoteId(id, keyword); });
          return offsets > 0 ? offsets - 1 : 0;
        }

        std::int64_t LegacyCells(const std::string& keyword, std::int64_t cells, std::int64_t size)
        {
          std::int64_t left = 0; // ids still to come in the current cell
          std::int64_t seen = 0;
          Integers(static_cast<std::uint64_t>(size), "int", keyword, false, [&](std::int64_t value) {
            if (left > 0)
            {
              NoteId(value, keyword);
              --left;
              return;
            }
            if (value < 0 || seen == cells)
              Refuse(m_Path, "the cell sizes of " + keyword + " disagree with its connectivity size");
            left = value;
            ++seen;
          });
          if (left != 0 || seen != cells)
            Refuse(m_Path, "the cell sizes of " + keyword + " disagree with its connectivity size");
          return cells;
        }

        // FIELD name n, then n arrays; `tuples` >= 0 requires that many tuples per array.
        void Field(const std::string& context, std::int64_t tuples)
        {
          Word(context);
          const std::int64_t arrays = Count(context, std::numeric_limits<int>::max());
          for (std::int64_t i = 0; i < arrays; ++i)
          {
            const std::string name = Word(context);
            if (name == "NULL_ARRAY")
              continue;
            const std::string arrayContext = context + " array \"" + Printable(name) + "\"";
            const std::int64_t components = Count(arrayContext, std::numeric_limits<int>::max());
            const std::int64_t count = Count(arrayContext);
            if (tuples >= 0 && count != tuples)
            {
              std::ostringstream reason;
              reason << arrayContext << " has " << count << " tuples, not " << tuples;
              Refuse(m_Path, reason.str());
            }
            Array(static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(components), Word(arrayContext),
                  arrayContext);
          }
        }

        // POINT_DATA and CELL_DATA sections up to the end of the file.
        void Attributes()
        {
          std::string word;
          std::int64_t tuples = 0;
          std::string section;
          while (NextWord(word))
          {
            const std::string key = Lower(word);
            if (key == "point_data" || key == "cell_data")
            {
              section = key == "point_data" ? "POINT_DATA" : "CELL_DATA";
              tuples = Count(section);
              const std::int64_t expected = key == "point_data" ? m_Summary.points : CellCount();
              if (tuples != expected)
              {
                std::ostringstream reason;
                reason << section << " declares " << tuples << " values, the file has " << expected
                       << (key == "point_data" ? " points" : " cells");
                Refuse(m_Path, reason.str());
              }
              continue;
            }
            const std::string context = section + " " + Upper(key);
            const auto n = static_cast<std::uint64_t>(tuples);
            if (key == "scalars")
            {
              Word(context);
              const std::string type = Word(context);
              std::string next = Word(context);
              std::int64_t components = 1;
              if (Lower(next) != "lookup_table")
              {
                if (!ParseInt(next, components) || components < 1 || components > 4)
                  Refuse(m_Path, "invalid component count \"" + Printable(next) + "\" in " + context);
                next = Word(context);
              }
              if (Lower(next) != "lookup_table")
                Refuse(m_Path, context + " has no LOOKUP_TABLE");
              Word(context);
              Array(n, static_cast<std::uint64_t>(components), type, context);
            }
            else if (key == "color_scalars")
            {
              Word(context);
              const std::int64_t components = Count(context, 4);
              Array(n, static_cast<std::uint64_t>(components), m_Binary ? "unsigned_char" : "float", context);
            }
            else if (key == "vectors" || key == "normals")
            {
              Word(context);
              Array(n, 3, Word(context), context);
            }
            else if (key == "texture_coordinates")
            {
              Word(context);
              const std::int64_t dimension = Count(context, 3);
              if (dimension < 1)
                Refuse(m_Path, "invalid dimension in " + context);
              Array(n, static_cast<std::uint64_t>(dimension), Word(context), context);
            }
            else if (key == "tensors" || key == "tensors6")
            {
              Word(context);
              Array(n, key == "tensors" ? 9 : 6, Word(context), context);
            }
            else if (key == "global_ids" || key == "pedigree_ids" || key == "edge_flags")
            {
              Word(context);
              Array(n, 1, Word(context), context);
            }
            else if (key == "lookup_table")
            {
              Word(context);
              const std::int64_t size = Count(context);
              const ValueType& type = Type(m_Binary ? "unsigned_char" : "float", context);
              const std::uint64_t values = Product(static_cast<std::uint64_t>(size), 4, context);
              CheckRoom(type, values, context);
              if (m_Binary)
              {
                EndOfLine(context);
                if (!m_In.Skip(values))
                  Refuse(m_Path, "the file ends inside the data of " + context);
              }
              else
                for (std::uint64_t i = 0; i < values; ++i)
                  if (!NextWord(word))
                    Refuse(m_Path, "the file ends inside the data of " + context);
            }
            else if (key == "field")
              Field(context, tuples);
            else if (section.empty())
              Refuse(m_Path, "unknown keyword \"" + Printable(word) + "\"");
            else
              Refuse(m_Path, "unknown attribute \"" + Printable(word) + "\" in " + section);
          }
        }

        std::int64_t CellCount() const
        {
          return m_Summary.vertices + m_Summary.lines + m_Summary.polygons + m_Summary.strips;
        }

        std::string m_Path;
        FileCursor m_In;
        std::ifstream m_Stream; // the METADATA blocks, read as the toolkit reads them
        PolyDataSummary m_Summary;
        std::int64_t m_Major = 3;
        bool m_Binary = false;
        bool m_SeenDataset = false;
        std::int64_t m_MaxPointId = -1;
        std::string m_Pending;
        std::set<std::string> m_Seen;
        std::vector<unsigned char> m_Block = std::vector<unsigned char>(1 << 15);
      };
    }

    bool IsLegacyVtk(const std::string& path)
    {
      std::FILE* file = std::fopen(path.c_str(), "rb");
      if (!file)
        return false;
      char head[23] = {};
      const std::size_t got = std::fread(head, 1, 22, file);
      std::fclose(file);
      return got == 22 && std::strcmp(head, "# vtk DataFile Version") == 0;
    }

    PolyDataSummary CheckLegacyVtk(const std::string& path)
    {
      LegacyVtkScanner scanner(path);
      return scanner.Scan();
    }
  }
}
