#include "mitkFilePreflight.h"

#include "mitkFilePreflightUtil.h"

#include <vtkCellArray.h>
#include <vtkDataCompressor.h>
#include <vtkLZ4DataCompressor.h>
#include <vtkLZMADataCompressor.h>
#include <vtkSmartPointer.h>
#include <vtkZLibDataCompressor.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

namespace mitk
{
  namespace FilePreflight
  {
    namespace
    {
      // The file's bytes, mapped read-only.
      class MappedFile
      {
      public:
        explicit MappedFile(const std::string& path)
        {
          m_Size = FileSize(path);
          if (m_Size == 0)
            return;
          const int fd = ::open(path.c_str(), O_RDONLY);
          if (fd < 0)
            Refuse(path, "the file cannot be opened");
          void* data = ::mmap(nullptr, m_Size, PROT_READ, MAP_PRIVATE, fd, 0);
          ::close(fd);
          if (data == MAP_FAILED)
            Refuse(path, "the file cannot be mapped");
          m_Data = static_cast<const char*>(data);
        }
        ~MappedFile()
        {
          if (m_Data)
            ::munmap(const_cast<char*>(m_Data), m_Size);
        }
        MappedFile(const MappedFile&) = delete;
        MappedFile& operator=(const MappedFile&) = delete;

        const char* Data() const { return m_Data; }
        std::uint64_t Size() const { return m_Size; }

      private:
        const char* m_Data = nullptr;
        std::uint64_t m_Size = 0;
      };

      struct XmlTag
      {
        std::string name;
        bool closing = false;
        bool selfClosing = false;
        std::map<std::string, std::string> attributes;
        std::uint64_t end = 0; // just after '>'
      };

      struct XmlArray
      {
        std::string section;
        std::string name;
        std::string type;
        std::string format;
        std::int64_t components = 1;
        std::int64_t offset = -1;
        std::int64_t tuples = -1; // expected, -1: not declared
        std::uint64_t contentBegin = 0;
        std::uint64_t contentEnd = 0;
        std::uint64_t parent = 0; // the element holding the array (its tag's place in the file)
        double available = -1;    // values its data hold, once checked (-1: unknown)
      };

      struct XmlPiece
      {
        std::int64_t points = 0;
        std::int64_t cells[4] = {0, 0, 0, 0}; // Verts, Lines, Strips, Polys
      };

      // More components than any file of ours has; the toolkit builds a name per component.
      constexpr std::int64_t MaxComponents = 1000000;

      const char* const CellSections[4] = {"Verts", "Lines", "Strips", "Polys"};
      const char* const CellCounts[4] = {"NumberOfVerts", "NumberOfLines", "NumberOfStrips", "NumberOfPolys"};

      int TypeSize(const std::string& type)
      {
        if (type == "Int8" || type == "UInt8" || type == "Char")
          return 1;
        if (type == "Int16" || type == "UInt16")
          return 2;
        if (type == "Int32" || type == "UInt32" || type == "Float32")
          return 4;
        if (type == "Int64" || type == "UInt64" || type == "Float64" || type == "IdType")
          return 8;
        if (type == "String")
          return 0;
        return -1;
      }

      // The toolkit's base64 alphabet: '=' decodes as zero, 0xFF marks any other character.
      unsigned char Base64Value(unsigned char c)
      {
        if (c >= 'A' && c <= 'Z')
          return static_cast<unsigned char>(c - 'A');
        if (c >= 'a' && c <= 'z')
          return static_cast<unsigned char>(c - 'a' + 26);
        if (c >= '0' && c <= '9')
          return static_cast<unsigned char>(c - '0' + 52);
        if (c == '+')
          return 62;
        if (c == '/')
          return 63;
        return c == '=' ? 0 : 0xFF;
      }

      bool IsXmlSpace(char c)
      {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
      }

      // A binary array's bytes as the toolkit's input streams give them: raw bytes, or base64
      // in whole groups of four characters from the first one (a character outside the
      // alphabet ends the data, and a padded group inside a read ends the reading).
      class DataSource
      {
      public:
        DataSource(const char* begin, const char* end, bool base64)
          : m_Start(begin), m_Pos(begin), m_End(end), m_Base64(base64)
        {
        }

        // Reads are counted from the current place on (the toolkit's StartReading).
        void Restart()
        {
          m_Start = m_Pos;
          m_Buffered = 0;
        }

        std::size_t Read(unsigned char* out, std::size_t n)
        {
          if (!m_Base64)
          {
            const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(m_End - m_Pos)));
            std::memcpy(out, m_Pos, part);
            m_Pos += part;
            return part;
          }
          if (m_Buffered < 0)
            return 0;
          unsigned char* p = out;
          unsigned char* const end = out + n;
          while (p != end && m_Buffered > 0)
          {
            *p++ = m_Buffer[0];
            m_Buffer[0] = m_Buffer[1];
            --m_Buffered;
          }
          while (end - p >= 3)
          {
            const int got = Group(p);
            p += got;
            if (got < 3)
            {
              m_Buffered = got - 3;
              return static_cast<std::size_t>(p - out);
            }
          }
          const int need = static_cast<int>(end - p);
          if (need > 0)
          {
            unsigned char bytes[3];
            const int got = Group(bytes);
            const int given = std::min(got, need);
            std::memcpy(p, bytes, static_cast<std::size_t>(given));
            p += given;
            m_Buffered = got - need;
            if (m_Buffered > 0)
            {
              m_Buffer[0] = bytes[need];
              m_Buffer[1] = need + 1 < 3 ? bytes[need + 1] : 0;
            }
          }
          return static_cast<std::size_t>(p - out);
        }

        // Moves to byte `offset` counted from the last restart (the toolkit's Seek).
        bool Seek(std::uint64_t offset)
        {
          if (!m_Base64)
          {
            if (offset > static_cast<std::uint64_t>(m_End - m_Start))
              return false;
            m_Pos = m_Start + offset;
            return true;
          }
          const std::uint64_t group = offset / 3;
          const int skip = static_cast<int>(offset % 3);
          if (group > static_cast<std::uint64_t>(m_End - m_Start) / 4)
            return false;
          m_Pos = m_Start + group * 4;
          m_Buffered = 0;
          if (skip > 0)
          {
            unsigned char bytes[3];
            m_Buffered = Group(bytes) - skip;
            for (int i = 0; i < m_Buffered; ++i)
              m_Buffer[i] = bytes[skip + i];
          }
          return m_Buffered >= 0;
        }

        // Bytes still available at most (the decoded size for base64).
        double Left() const
        {
          const double raw = static_cast<double>(m_End - m_Pos);
          return m_Base64 ? raw * 3.0 / 4.0 + (m_Buffered > 0 ? m_Buffered : 0) : raw;
        }

      private:
        // One group of four characters; the number of bytes it gives (0 when it cannot).
        int Group(unsigned char* out)
        {
          if (m_End - m_Pos < 4)
          {
            m_Pos = m_End;
            return 0;
          }
          const auto* in = reinterpret_cast<const unsigned char*>(m_Pos);
          m_Pos += 4;
          unsigned char d[4];
          for (int i = 0; i < 4; ++i)
          {
            d[i] = Base64Value(in[i]);
            if (d[i] == 0xFF)
              return 0;
          }
          out[0] = static_cast<unsigned char>((d[0] << 2) | (d[1] >> 4));
          out[1] = static_cast<unsigned char>((d[1] << 4) | (d[2] >> 2));
          out[2] = static_cast<unsigned char>((d[2] << 6) | d[3]);
          return in[2] == '=' ? 1 : in[3] == '=' ? 2 : 3;
        }

        const char* m_Start;
        const char* m_Pos;
        const char* m_End;
        bool m_Base64;
        unsigned char m_Buffer[2] = {0, 0};
        int m_Buffered = 0;
      };

      // An unsigned integer of `size` bytes in the file's byte order.
      std::uint64_t Decode(const unsigned char* bytes, int size, bool bigEndian)
      {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
          value |= static_cast<std::uint64_t>(bytes[bigEndian ? size - 1 - i : i]) << (8 * i);
        return value;
      }

      class VtkXmlScanner
      {
      public:
        explicit VtkXmlScanner(const std::string& path) : m_Path(path), m_File(path) {}

        PolyDataSummary Scan()
        {
          const char* data = m_File.Data();
          const std::uint64_t size = m_File.Size();
          std::uint64_t pos = Prolog();
          if (pos >= size || !IsRootVtkFile(pos))
            return m_Summary; // not a VTK XML file: the toolkit's XML readers refuse it
          std::vector<std::string> stack;
          std::vector<std::uint64_t> parents;
          bool root = true;
          while (pos < size)
          {
            const void* found = std::memchr(data + pos, '<', size - pos);
            if (!found)
              break;
            pos = static_cast<std::uint64_t>(static_cast<const char*>(found) - data);
            if (StartsWith(pos, "<!--"))
            {
              pos = Skip(pos, "-->");
              continue;
            }
            if (StartsWith(pos, "<![CDATA["))
            {
              pos = Skip(pos, "]]>");
              continue;
            }
            if (StartsWith(pos, "<!"))
              Refuse(m_Path, "a document type or markup declaration (not supported in VTK files)");
            if (size - pos >= 2 && data[pos + 1] == '?')
            {
              pos = Skip(pos, "?>");
              continue;
            }
            const std::uint64_t tagStart = pos;
            XmlTag tag = Tag(pos);
            pos = tag.end;
            if (tag.closing)
            {
              if (!stack.empty())
              {
                if (stack.back() == "Piece")
                  FinishPiece();
                stack.pop_back();
                parents.pop_back();
              }
              continue;
            }
            // The toolkit stops parsing at the first "<AppendedData" whatever follows it.
            if (tag.name != "AppendedData" && tag.name.compare(0, 12, "AppendedData") == 0)
              Refuse(m_Path, "an element named \"" + tag.name.substr(0, 40) + "\"");
            if (tag.name == "VTKFile")
            {
              if (!root)
                Refuse(m_Path, "a second VTKFile element");
              m_Summary.datasetType = tag.attributes["type"];
              if (m_Summary.datasetType != "PolyData")
                return m_Summary;
              Header(tag);
            }
            else if (tag.name == "Piece")
            {
              if (m_InPiece)
                Refuse(m_Path, "a Piece inside a Piece");
              Piece(tag);
              if (tag.selfClosing)
                FinishPiece();
            }
            else if (tag.name == "DataArray" || tag.name == "Array")
            {
              NoMarkInAttributes(tag);
              Array(tag, stack.empty() ? std::string() : stack.back(), parents.empty() ? 0 : parents.back(), pos);
            }
            else if (tag.name == "AppendedData")
            {
              NoMarkInAttributes(tag);
              AppendedData(tag, pos);
              break;
            }
            root = false;
            if (!tag.selfClosing)
            {
              stack.push_back(tag.name);
              parents.push_back(tagStart);
            }
          }
          FinishPiece();
          for (auto& array : m_Arrays)
          {
            CheckArray(array);
            if (array.format != "ascii")
              m_Summary.binary = true;
          }
          CheckConnectivity();
          return m_Summary;
        }

      private:
        bool StartsWith(std::uint64_t pos, const char* text) const
        {
          const std::size_t n = std::strlen(text);
          return m_File.Size() - pos >= n && std::memcmp(m_File.Data() + pos, text, n) == 0;
        }

        // Skips what may come before the root element as the XML parser does (byte order
        // mark, blanks, declaration, processing instructions, comments); the position of
        // the root element, or the file size when the file does not start like XML.
        std::uint64_t Prolog()
        {
          const char* data = m_File.Data();
          const std::uint64_t size = m_File.Size();
          std::uint64_t pos = StartsWith(0, "\xEF\xBB\xBF") ? 3 : 0;
          while (pos < size)
          {
            const char c = data[pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
              ++pos;
            else if (StartsWith(pos, "<!--"))
              pos = Skip(pos, "-->");
            else if (StartsWith(pos, "<?"))
              pos = Skip(pos, "?>");
            else if (StartsWith(pos, "<!DOCTYPE"))
              Refuse(m_Path, "a document type declaration (not supported in VTK files)");
            else
              return c == '<' ? pos : size;
          }
          return size;
        }

        bool IsRootVtkFile(std::uint64_t pos) const
        {
          return StartsWith(pos, "<VTKFile") && m_File.Size() - pos > 8 &&
                 std::strchr(" \t\r\n/>", m_File.Data()[pos + 8]) != nullptr;
        }

        // The toolkit finds where an element's data start from the first '>' after its tag
        // start, whatever the quotes say.
        void NoMarkInAttributes(const XmlTag& tag)
        {
          for (const auto& attribute : tag.attributes)
            if (attribute.second.find('>') != std::string::npos)
              Refuse(m_Path, "a '>' inside an attribute of <" + tag.name + ">");
        }

        // The appended data start after the tag's '>' and the blanks after it, past the '_'
        // that marks them (a missing mark makes its place the first byte of data). Without
        // "raw" the toolkit decodes them as base64.
        void AppendedData(XmlTag& tag, std::uint64_t pos)
        {
          const char* data = m_File.Data();
          const std::uint64_t size = m_File.Size();
          while (pos < size && IsXmlSpace(data[pos]))
            ++pos;
          if (pos < size && data[pos] == '_')
            ++pos;
          m_AppendedStart = pos;
          m_HasAppended = true;
          m_AppendedBase64 = tag.attributes["encoding"] != "raw";
        }

        std::uint64_t Skip(std::uint64_t pos, const char* end)
        {
          const char* data = m_File.Data();
          const std::size_t n = std::strlen(end);
          for (std::uint64_t i = pos; i + n <= m_File.Size(); ++i)
            if (std::memcmp(data + i, end, n) == 0)
              return i + n;
          Refuse(m_Path, "the file ends inside an XML tag");
        }

        // An attribute value as the XML parser hands it on: line ends and tabs become blanks,
        // character references and the five predefined entities are replaced; any other
        // entity (which needs a document type) is refused.
        std::string AttributeValue(const char* begin, const char* end, const std::string& tagName)
        {
          std::string value;
          value.reserve(static_cast<std::size_t>(end - begin));
          for (const char* p = begin; p < end; ++p)
          {
            const char c = *p;
            if (c == '<')
              Refuse(m_Path, "a '<' inside an attribute of <" + tagName + ">");
            if (c == '\r')
            {
              if (p + 1 < end && p[1] == '\n')
                ++p;
              value.push_back(' ');
            }
            else if (c == '\n' || c == '\t')
              value.push_back(' ');
            else if (c != '&')
              value.push_back(c);
            else
            {
              const char* semicolon = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(end - p)));
              if (!semicolon || semicolon - p > 12)
                Refuse(m_Path, "an unterminated reference inside an attribute of <" + tagName + ">");
              const std::string name(p + 1, semicolon);
              p = semicolon;
              if (name == "lt")
                value.push_back('<');
              else if (name == "gt")
                value.push_back('>');
              else if (name == "amp")
                value.push_back('&');
              else if (name == "quot")
                value.push_back('"');
              else if (name == "apos")
                value.push_back('\'');
              else
                AppendCharacter(name, value, tagName);
            }
          }
          return value;
        }

        // A character reference (#NN or #xHH), as UTF-8.
        void AppendCharacter(const std::string& name, std::string& value, const std::string& tagName)
        {
          const bool hex = name.size() > 2 && name[0] == '#' && (name[1] == 'x');
          const std::size_t digits = hex ? 2 : 1;
          std::uint32_t code = 0;
          bool valid = name.size() > digits && name[0] == '#';
          for (std::size_t i = digits; valid && i < name.size(); ++i)
          {
            const char c = name[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
              digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
              digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
              digit = c - 'A' + 10;
            valid = digit >= 0;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
            valid = valid && code <= 0x10FFFF;
          }
          if (!valid || code == 0)
            Refuse(m_Path, "the reference \"&" + name.substr(0, 12) + ";\" inside an attribute of <" + tagName + ">");
          if (code < 0x80)
            value.push_back(static_cast<char>(code));
          else if (code < 0x800)
          {
            value.push_back(static_cast<char>(0xC0 | (code >> 6)));
            value.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
          else if (code < 0x10000)
          {
            value.push_back(static_cast<char>(0xE0 | (code >> 12)));
            value.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            value.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
          else
          {
            value.push_back(static_cast<char>(0xF0 | (code >> 18)));
            value.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            value.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            value.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
        }

        XmlTag Tag(std::uint64_t pos)
        {
          const char* data = m_File.Data();
          const std::uint64_t size = m_File.Size();
          XmlTag tag;
          std::uint64_t i = pos + 1;
          if (i < size && data[i] == '/')
          {
            tag.closing = true;
            ++i;
          }
          auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
          auto isName = [&](char c) { return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<'; };
          while (i < size && isName(data[i]))
            tag.name.push_back(data[i++]);
          for (;;)
          {
            while (i < size && isSpace(data[i]))
              ++i;
            if (i >= size)
              Refuse(m_Path, "the file ends inside the XML tag <" + tag.name + ">");
            if (data[i] == '>')
            {
              tag.end = i + 1;
              return tag;
            }
            if (data[i] == '/' && i + 1 < size && data[i + 1] == '>')
            {
              tag.selfClosing = true;
              tag.end = i + 2;
              return tag;
            }
            std::string name;
            while (i < size && isName(data[i]))
              name.push_back(data[i++]);
            while (i < size && isSpace(data[i]))
              ++i;
            if (name.empty() || i >= size || data[i] != '=')
              Refuse(m_Path, "a malformed XML tag <" + tag.name + ">");
            ++i;
            while (i < size && isSpace(data[i]))
              ++i;
            if (i >= size || (data[i] != '"' && data[i] != '\''))
              Refuse(m_Path, "a malformed XML tag <" + tag.name + ">");
            const char quote = data[i];
            ++i;
            const void* close = std::memchr(data + i, quote, size - i);
            if (!close)
              Refuse(m_Path, "the file ends inside the XML tag <" + tag.name + ">");
            const auto valueEnd = static_cast<std::uint64_t>(static_cast<const char*>(close) - data);
            if (!tag.attributes.emplace(name, AttributeValue(data + i, data + valueEnd, tag.name)).second)
              Refuse(m_Path, "the attribute \"" + name.substr(0, 40) + "\" appears twice in <" + tag.name + ">");
            i = valueEnd + 1;
          }
        }

        std::int64_t Number(const std::map<std::string, std::string>& attributes, const std::string& name,
                            std::int64_t fallback)
        {
          const auto found = attributes.find(name);
          if (found == attributes.end())
            return fallback;
          std::int64_t value = 0;
          if (!ParseInt(Trim(found->second), value) || value < 0)
            Refuse(m_Path, "invalid " + name + " \"" + found->second.substr(0, 40) + "\"");
          return value;
        }

        void Header(XmlTag& tag)
        {
          const std::string headerType = tag.attributes.count("header_type") ? tag.attributes["header_type"] : "UInt32";
          if (headerType == "UInt32")
            m_HeaderSize = 4;
          else if (headerType == "UInt64")
            m_HeaderSize = 8;
          else
            Refuse(m_Path, "unsupported header_type \"" + headerType.substr(0, 40) + "\"");
          m_BigEndian = tag.attributes["byte_order"] == "BigEndian";
          const std::string compressor = tag.attributes["compressor"];
          m_Compressor = compressor;
          if (compressor.empty())
            m_Ratio = 0;
          else if (compressor == "vtkZLibDataCompressor")
            m_Ratio = 1100;
          else if (compressor == "vtkLZ4DataCompressor")
            m_Ratio = 300;
          else if (compressor == "vtkLZMADataCompressor")
            m_Ratio = 8000;
          else
            Refuse(m_Path, "unknown compressor \"" + compressor.substr(0, 40) + "\"");
        }

        void FinishPiece()
        {
          if (!m_InPiece)
            return;
          m_InPiece = false;
          bool hasPoints = false;
          bool hasOffsets[4] = {false, false, false, false};
          for (auto& array : m_Arrays)
          {
            if (array.tuples != -2)
              continue;
            array.tuples = -1;
            if (array.section == "Points")
            {
              array.tuples = m_Piece.points;
              hasPoints = true;
            }
            else if (array.section == "PointData")
              array.tuples = m_Piece.points;
            else if (array.section == "CellData")
              array.tuples = m_Piece.cells[0] + m_Piece.cells[1] + m_Piece.cells[2] + m_Piece.cells[3];
            for (int c = 0; c < 4; ++c)
              if (array.section == CellSections[c] && array.name == "offsets")
              {
                array.tuples = m_Piece.cells[c];
                hasOffsets[c] = true;
              }
          }
          if (m_Piece.points > 0 && !hasPoints)
            Refuse(m_Path, "NumberOfPoints is not zero but the piece has no points");
          for (int c = 0; c < 4; ++c)
            if (m_Piece.cells[c] > 0 && !hasOffsets[c])
              Refuse(m_Path, std::string(CellCounts[c]) + " is not zero but the piece has no " + CellSections[c] +
                               " offsets");
        }

        void Piece(XmlTag& tag)
        {
          FinishPiece();
          m_InPiece = true;
          m_Piece = XmlPiece();
          m_Piece.points = Number(tag.attributes, "NumberOfPoints", 0);
          for (int c = 0; c < 4; ++c)
            m_Piece.cells[c] = Number(tag.attributes, CellCounts[c], 0);
          m_Summary.points += m_Piece.points;
          m_Summary.vertices += m_Piece.cells[0];
          m_Summary.lines += m_Piece.cells[1];
          m_Summary.strips += m_Piece.cells[2];
          m_Summary.polygons += m_Piece.cells[3];
        }

        void Array(XmlTag& tag, const std::string& section, std::uint64_t parent, std::uint64_t tagEnd)
        {
          XmlArray array;
          array.section = section;
          array.parent = parent;
          array.name = tag.attributes["Name"];
          array.type = tag.attributes["type"];
          array.format = tag.attributes["format"];
          array.components = Number(tag.attributes, "NumberOfComponents", 1);
          array.offset = Number(tag.attributes, "offset", -1);
          // The toolkit builds a name for each component.
          if (array.components > MaxComponents)
            Refuse(m_Path, "an array of more than " + std::to_string(MaxComponents) + " components");
          array.tuples = m_InPiece ? -2 : -1; // set when the piece ends
          if (section == "FieldData")
            array.tuples = Number(tag.attributes, "NumberOfTuples", -1);
          // Inline data start at the first character after the tag that is not a blank.
          std::uint64_t contentBegin = tagEnd;
          while (contentBegin < m_File.Size() && IsXmlSpace(m_File.Data()[contentBegin]))
            ++contentBegin;
          array.contentBegin = contentBegin;
          const void* end = std::memchr(m_File.Data() + contentBegin, '<', m_File.Size() - contentBegin);
          array.contentEnd = end ? static_cast<std::uint64_t>(static_cast<const char*>(end) - m_File.Data())
                                 : m_File.Size();
          if (TypeSize(array.type) < 0)
            Refuse(m_Path, "unknown DataArray type \"" + array.type.substr(0, 40) + "\"");
          m_Arrays.push_back(array);
        }

        std::string Describe(const XmlArray& array) const
        {
          return "the array \"" + array.name.substr(0, 60) + "\"" + (array.section.empty() ? "" : " of " + array.section);
        }

        // Where the binary data of an array start and how they are encoded.
        DataSource Source(const XmlArray& array, const std::string& what)
        {
          const char* data = m_File.Data();
          if (array.format == "binary")
            return DataSource(data + array.contentBegin, data + m_File.Size(), true);
          if (array.format != "appended")
            Refuse(m_Path, what + " has an unknown format \"" + array.format.substr(0, 40) + "\"");
          if (!m_HasAppended)
            Refuse(m_Path, what + " refers to appended data the file does not have");
          if (array.offset < 0 || static_cast<std::uint64_t>(array.offset) > m_File.Size() - m_AppendedStart)
            Refuse(m_Path, what + " has an offset outside the file");
          return DataSource(data + m_AppendedStart + array.offset, data + m_File.Size(), m_AppendedBase64);
        }

        void CheckArray(XmlArray& array)
        {
          const int typeSize = TypeSize(array.type);
          const std::string what = Describe(array);
          double expected = -1;
          if (array.tuples >= 0 && typeSize > 0)
          {
            expected = static_cast<double>(array.tuples) * static_cast<double>(array.components) * typeSize;
            CheckMemory(m_Path, expected, what);
          }
          if (array.format == "ascii")
          {
            const double room = static_cast<double>(array.contentEnd - array.contentBegin) + 1;
            if (expected >= 0 && static_cast<double>(array.tuples) * static_cast<double>(array.components) * 2 > room)
              Refuse(m_Path, what + " declares more values than its text holds");
            array.available = std::floor(room / 2);
            return;
          }
          DataSource source = Source(array, what);
          const double bytes = m_Ratio > 0 ? CompressedBytes(source, what).total : UncompressedBytes(source, what);
          if (expected > bytes)
          {
            std::ostringstream reason;
            reason << what << " declares " << Count(expected) << " bytes but its data holds " << Count(bytes);
            Refuse(m_Path, reason.str());
          }
          if (typeSize > 0)
            array.available = std::floor(bytes / typeSize);
        }

        // The data header's integers, read in one piece as the toolkit reads them.
        std::vector<std::uint64_t> HeaderIntegers(DataSource& source, std::size_t count, const std::string& what)
        {
          std::vector<unsigned char> bytes(count * static_cast<std::size_t>(m_HeaderSize));
          if (source.Read(bytes.data(), bytes.size()) < bytes.size())
            Refuse(m_Path, "the file ends inside the data header of " + what);
          std::vector<std::uint64_t> values(count);
          for (std::size_t i = 0; i < count; ++i)
            values[i] = Decode(bytes.data() + i * m_HeaderSize, m_HeaderSize, m_BigEndian);
          return values;
        }

        double UncompressedBytes(DataSource& source, const std::string& what)
        {
          const double bytes = static_cast<double>(HeaderIntegers(source, 1, what)[0]);
          if (bytes > source.Left())
          {
            std::ostringstream reason;
            reason << what << " declares " << Count(bytes) << " bytes of data, more than the file holds";
            Refuse(m_Path, reason.str());
          }
          return bytes;
        }

        struct Blocks
        {
          double total = 0;
          std::uint64_t blockSize = 0;
          std::uint64_t lastSize = 0;
          std::vector<std::uint64_t> sizes; // compressed
        };

        Blocks CompressedBytes(DataSource& source, const std::string& what)
        {
          const std::vector<std::uint64_t> head = HeaderIntegers(source, 3, what);
          Blocks blocks;
          const double count = static_cast<double>(head[0]);
          blocks.blockSize = head[1];
          blocks.lastSize = head[2];
          if (count * m_HeaderSize > source.Left())
            Refuse(m_Path, what + " declares more compressed blocks than the file holds");
          if (head[0] == 0)
            return blocks;
          if (blocks.lastSize > blocks.blockSize)
            Refuse(m_Path, what + " has a last block larger than its block size");
          CheckMemory(m_Path, static_cast<double>(blocks.blockSize), what + " (block size)");
          blocks.sizes = HeaderIntegers(source, static_cast<std::size_t>(head[0]), what);
          double compressed = 0;
          for (std::uint64_t size : blocks.sizes)
            compressed += static_cast<double>(size);
          if (compressed > source.Left())
            Refuse(m_Path, what + " declares more compressed data than the file holds");
          const double blockSize = static_cast<double>(blocks.blockSize);
          const double lastSize = static_cast<double>(blocks.lastSize);
          blocks.total = (count - 1) * blockSize + (lastSize > 0 ? lastSize : blockSize);
          CheckMemory(m_Path, blocks.total, what);
          if (blocks.total > (compressed + 64) * m_Ratio)
          {
            std::ostringstream reason;
            reason << what << " declares " << Count(blocks.total) << " bytes from " << Count(compressed)
                   << " compressed bytes, more than the compressor can give";
            Refuse(m_Path, reason.str());
          }
          return blocks;
        }

        // The toolkit sizes a cell section's connectivity from the last of its offsets, before
        // reading it: that value must not exceed the values the connectivity holds.
        void CheckConnectivity()
        {
          for (const XmlArray& offsets : m_Arrays)
          {
            if (offsets.name != "offsets" || offsets.tuples <= 0 || !IsCellSection(offsets.section))
              continue;
            double last = 0;
            if (!LastOffset(offsets, last))
              continue; // the toolkit cannot read these offsets and stops before the connectivity
            CheckMemory(m_Path, last * 8, "the connectivity of " + offsets.section);
            for (const XmlArray& connectivity : m_Arrays)
              if (connectivity.parent == offsets.parent && connectivity.name == "connectivity" &&
                  connectivity.available >= 0 && last > connectivity.available)
              {
                std::ostringstream reason;
                reason << "the offsets of " << offsets.section << " end at " << Count(last)
                       << " but the connectivity holds " << Count(connectivity.available) << " values";
                Refuse(m_Path, reason.str());
              }
          }
        }

        static bool IsCellSection(const std::string& section)
        {
          for (const char* name : CellSections)
            if (section == name)
              return true;
          return false;
        }

        // The offsets array's value at its count - 1, decoded as the toolkit decodes it; false
        // when the toolkit could not read that many values.
        bool LastOffset(const XmlArray& array, double& last)
        {
          const int typeSize = TypeSize(array.type);
          const bool isSigned = array.type.compare(0, 3, "Int") == 0 || array.type == "IdType";
          if (typeSize <= 0 || array.type.compare(0, 5, "Float") == 0 || array.type == "Char")
            Refuse(m_Path, "the offsets of " + array.section + " are not integers");
          const auto count = static_cast<std::uint64_t>(array.tuples);
          std::uint64_t raw = 0;
          if (array.format == "ascii")
          {
            if (!LastAsciiValue(array, count, isSigned, raw))
              return false;
          }
          else
          {
            DataSource source = Source(array, Describe(array));
            const bool read = m_Ratio > 0 ? LastCompressedValue(source, array, count, typeSize, raw)
                                          : LastRawValue(source, array, count, typeSize, raw);
            if (!read)
              return false;
            if (isSigned && typeSize < 8 && (raw >> (8 * typeSize - 1)) != 0)
              return false; // negative: the toolkit finds the offsets invalid
          }
          if (isSigned && raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
          last = static_cast<double>(raw);
          return true;
        }

        bool LastAsciiValue(const XmlArray& array, std::uint64_t count, bool isSigned, std::uint64_t& raw)
        {
          std::istringstream text(std::string(m_File.Data() + array.contentBegin, m_File.Data() + array.contentEnd));
          for (std::uint64_t i = 0; i < count; ++i)
          {
            if (isSigned)
            {
              long long value = 0;
              if (!(text >> value))
                return false;
              if (value < 0)
                return false;
              raw = static_cast<std::uint64_t>(value);
            }
            else
            {
              unsigned long long value = 0;
              if (!(text >> value))
                return false;
              raw = value;
            }
          }
          return true;
        }

        bool LastRawValue(DataSource& source, const XmlArray& array, std::uint64_t count, int typeSize,
                          std::uint64_t& raw)
        {
          const std::uint64_t declared = HeaderIntegers(source, 1, Describe(array))[0];
          const std::uint64_t size = declared / static_cast<std::uint64_t>(typeSize) * static_cast<std::uint64_t>(typeSize);
          const std::uint64_t length = count * static_cast<std::uint64_t>(typeSize);
          if (length > size || !source.Seek(static_cast<std::uint64_t>(m_HeaderSize)))
            return false;
          // Read as the toolkit reads: pieces of 2 MB; a short piece leaves the rest unset.
          constexpr std::uint64_t Piece = 2097152;
          std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(Piece, length)));
          std::uint64_t left = length;
          while (left > 0)
          {
            const auto n = static_cast<std::size_t>(std::min(Piece, left));
            if (source.Read(buffer.data(), n) < n)
              Refuse(m_Path, "the data of " + Describe(array) + " end early");
            left -= n;
            if (left == 0)
              raw = Decode(buffer.data() + n - static_cast<std::size_t>(typeSize), typeSize, m_BigEndian);
          }
          return true;
        }

        bool LastCompressedValue(DataSource& source, const XmlArray& array, std::uint64_t count, int typeSize,
                                 std::uint64_t& raw)
        {
          const Blocks blocks = CompressedBytes(source, Describe(array));
          const std::uint64_t end = count * static_cast<std::uint64_t>(typeSize);
          if (blocks.sizes.empty() || blocks.blockSize == 0 || static_cast<double>(end) > blocks.total)
            return false;
          if (blocks.blockSize % static_cast<std::uint64_t>(typeSize) != 0)
            Refuse(m_Path, "the compressed blocks of " + Describe(array) + " split its values");
          const std::uint64_t at = end - static_cast<std::uint64_t>(typeSize);
          const std::uint64_t block = at / blocks.blockSize;
          if (block >= blocks.sizes.size())
            return false;
          const bool partial = blocks.lastSize != 0 && block == blocks.sizes.size() - 1;
          const std::uint64_t blockBytes = partial ? blocks.lastSize : blocks.blockSize;
          std::uint64_t start = 0;
          for (std::uint64_t b = 0; b < block; ++b)
            start += blocks.sizes[b];
          source.Restart();
          const std::uint64_t compressedSize = blocks.sizes[block];
          if (!source.Seek(start) || static_cast<double>(compressedSize) > source.Left())
            return false;
          std::vector<unsigned char> compressed(static_cast<std::size_t>(compressedSize));
          if (source.Read(compressed.data(), compressed.size()) < compressed.size())
            return false;
          std::vector<unsigned char> plain(static_cast<std::size_t>(blockBytes));
          if (!Uncompress(compressed, plain))
            return false;
          const std::uint64_t inBlock = at - block * blocks.blockSize;
          if (inBlock + static_cast<std::uint64_t>(typeSize) > plain.size())
            return false;
          raw = Decode(plain.data() + inBlock, typeSize, m_BigEndian);
          return true;
        }

        bool Uncompress(const std::vector<unsigned char>& compressed, std::vector<unsigned char>& plain)
        {
          vtkSmartPointer<vtkDataCompressor> compressor;
          if (m_Compressor == "vtkZLibDataCompressor")
            compressor = vtkSmartPointer<vtkZLibDataCompressor>::New();
          else if (m_Compressor == "vtkLZ4DataCompressor")
            compressor = vtkSmartPointer<vtkLZ4DataCompressor>::New();
          else
            compressor = vtkSmartPointer<vtkLZMADataCompressor>::New();
          // The toolkit reports a damaged block through its error output; the check only
          // needs the answer.
          const int warnings = vtkObject::GetGlobalWarningDisplay();
          vtkObject::GlobalWarningDisplayOff();
          const std::size_t got =
            compressor->Uncompress(compressed.data(), compressed.size(), plain.data(), plain.size());
          vtkObject::SetGlobalWarningDisplay(warnings);
          return got == plain.size();
        }

        std::string m_Path;
        MappedFile m_File;
        int m_HeaderSize = 4;
        bool m_BigEndian = false;
        double m_Ratio = 0;
        bool m_InPiece = false;
        XmlPiece m_Piece;
        std::vector<XmlArray> m_Arrays;
        std::uint64_t m_AppendedStart = 0;
        bool m_HasAppended = false;
        std::string m_Compressor;
        bool m_AppendedBase64 = false;
        PolyDataSummary m_Summary;
      };

      // vtksys' rule: more than 5 % of the first 256 bytes outside printable ASCII and
      // line breaks make a binary file. A lower threshold here checks a few more files.
      bool LooksBinary(const unsigned char* head, std::size_t n)
      {
        if (n == 0)
          return false;
        std::size_t text = 0;
        for (std::size_t i = 0; i < n; ++i)
          if ((head[i] >= 0x20 && head[i] <= 0x7f) || head[i] == '\n' || head[i] == '\r' || head[i] == '\t')
            ++text;
        return static_cast<double>(n - text) / static_cast<double>(n) >= 0.04;
      }
    }

    PolyDataSummary CheckVtkXmlPolyData(const std::string& path)
    {
      VtkXmlScanner scanner(path);
      return scanner.Scan();
    }

    void CheckStl(const std::string& path)
    {
      FileCursor in(path);
      unsigned char head[256] = {};
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof(head), in.Size()));
      if (!in.Read(head, n) || !LooksBinary(head, n))
        return;
      if (in.Size() < 84)
        Refuse(path, "the file is too short for a binary STL file");
      const std::uint32_t triangles = head[80] | (head[81] << 8) | (head[82] << 16) |
                                      (static_cast<std::uint32_t>(head[83]) << 24);
      const std::uint64_t room = (in.Size() - 84) / 50;
      if (triangles > room)
      {
        std::ostringstream reason;
        reason << "the file declares " << triangles << " triangles but holds at most " << room;
        Refuse(path, reason.str());
      }
    }

    void CheckPolyDataCells(vtkPolyData* polyData, const std::string& path)
    {
      if (!polyData)
        return;
      const vtkIdType points = polyData->GetNumberOfPoints();
      vtkCellArray* sections[4] = {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(),
                                   polyData->GetStrips()};
      for (vtkCellArray* cells : sections)
      {
        if (!cells)
          continue;
        vtkDataArray* offsets = cells->GetOffsetsArray();
        vtkDataArray* connectivity = cells->GetConnectivityArray();
        const vtkIdType size = connectivity ? connectivity->GetNumberOfTuples() : 0;
        const vtkIdType count = offsets ? offsets->GetNumberOfTuples() : 0;
        double previous = 0;
        for (vtkIdType i = 0; i < count; ++i)
        {
          const double offset = offsets->GetTuple1(i);
          if (offset < previous || offset > size || (i == 0 && offset != 0))
            Refuse(path, "the cell offsets disagree with the connectivity");
          previous = offset;
        }
        if (count > 0 && previous != size)
          Refuse(path, "the cell offsets disagree with the connectivity");
        if (size == 0)
          continue;
        double range[2];
        connectivity->GetRange(range, 0);
        if (range[0] < 0 || range[1] >= static_cast<double>(points))
        {
          std::ostringstream reason;
          reason << "cells name point " << (range[0] < 0 ? range[0] : range[1]) << " but the surface has " << points
                 << " points";
          Refuse(path, reason.str());
        }
      }
      auto checkArrays = [&](vtkFieldData* data, vtkIdType tuples, const char* what) {
        for (int i = 0; data && i < data->GetNumberOfArrays(); ++i)
        {
          vtkAbstractArray* array = data->GetAbstractArray(i);
          if (array && array->GetNumberOfTuples() < tuples)
          {
            std::ostringstream reason;
            reason << "the " << what << " array \"" << (array->GetName() ? array->GetName() : "") << "\" has "
                   << array->GetNumberOfTuples() << " values for " << tuples;
            Refuse(path, reason.str());
          }
        }
      };
      checkArrays(polyData->GetPointData(), points, "point");
      checkArrays(polyData->GetCellData(), polyData->GetNumberOfCells(), "cell");
    }
  }
}
