#include "mitkFilePreflight.h"

#include "mitkFilePreflightUtil.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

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
      };

      struct XmlPiece
      {
        std::int64_t points = 0;
        std::int64_t cells[4] = {0, 0, 0, 0}; // Verts, Lines, Strips, Polys
      };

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

      bool IsBase64(char c)
      {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
      }

      int Base64Value(char c)
      {
        if (c >= 'A' && c <= 'Z')
          return c - 'A';
        if (c >= 'a' && c <= 'z')
          return c - 'a' + 26;
        if (c >= '0' && c <= '9')
          return c - '0' + 52;
        return c == '+' ? 62 : 63;
      }

      // Bytes of a binary array's data: raw, or base64 text decoded as it is read.
      class DataSource
      {
      public:
        DataSource(const char* begin, const char* end, bool base64) : m_Pos(begin), m_End(end), m_Base64(base64)
        {
          if (m_Base64)
            while (m_Pos < m_End && !IsBase64(*m_Pos))
              ++m_Pos;
        }

        bool Byte(unsigned char& out)
        {
          if (!m_Base64)
          {
            if (m_Pos >= m_End)
              return false;
            out = static_cast<unsigned char>(*m_Pos++);
            return true;
          }
          if (m_Have == 0)
          {
            int values[4];
            int n = 0;
            while (n < 4 && m_Pos < m_End)
            {
              const char c = *m_Pos++;
              if (IsBase64(c))
                values[n++] = Base64Value(c);
              else if (c == '=')
                break;
            }
            if (n < 2)
              return false;
            for (int i = n; i < 4; ++i)
              values[i] = 0;
            const std::uint32_t bits = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
            m_Bytes[0] = static_cast<unsigned char>(bits >> 16);
            m_Bytes[1] = static_cast<unsigned char>(bits >> 8);
            m_Bytes[2] = static_cast<unsigned char>(bits);
            m_Have = n - 1;
            m_Next = 0;
            // Padding ends this base64 block; the next one starts at the following character.
            while (m_Pos < m_End && *m_Pos == '=')
              ++m_Pos;
          }
          out = m_Bytes[m_Next++];
          --m_Have;
          return true;
        }

        bool Integer(int size, bool bigEndian, std::uint64_t& out)
        {
          unsigned char bytes[8];
          for (int i = 0; i < size; ++i)
            if (!Byte(bytes[i]))
              return false;
          out = 0;
          for (int i = 0; i < size; ++i)
            out |= static_cast<std::uint64_t>(bytes[bigEndian ? size - 1 - i : i]) << (8 * i);
          return true;
        }

        // Bytes still available (decoded size for base64).
        double Left() const
        {
          const double raw = static_cast<double>(m_End - m_Pos);
          return m_Base64 ? raw * 3.0 / 4.0 + m_Have : raw;
        }

      private:
        const char* m_Pos;
        const char* m_End;
        bool m_Base64;
        unsigned char m_Bytes[3] = {0, 0, 0};
        int m_Have = 0;
        int m_Next = 0;
      };

      class VtkXmlScanner
      {
      public:
        explicit VtkXmlScanner(const std::string& path) : m_Path(path), m_File(path) {}

        PolyDataSummary Scan()
        {
          const char* data = m_File.Data();
          const std::uint64_t size = m_File.Size();
          std::uint64_t pos = 0;
          std::vector<std::string> stack;
          bool polyData = false;
          while (data && pos < size)
          {
            const void* found = std::memchr(data + pos, '<', size - pos);
            if (!found)
              break;
            pos = static_cast<std::uint64_t>(static_cast<const char*>(found) - data);
            if (size - pos >= 4 && std::memcmp(data + pos, "<!--", 4) == 0)
            {
              pos = Skip(pos, "-->");
              continue;
            }
            if (size - pos >= 2 && data[pos + 1] == '?')
            {
              pos = Skip(pos, "?>");
              continue;
            }
            XmlTag tag = Tag(pos);
            pos = tag.end;
            if (tag.closing)
            {
              if (!stack.empty())
                stack.pop_back();
              continue;
            }
            if (tag.name == "VTKFile")
            {
              m_Summary.datasetType = tag.attributes["type"];
              if (m_Summary.datasetType != "PolyData")
                return m_Summary;
              polyData = true;
              Header(tag);
            }
            else if (tag.name == "Piece")
              Piece(tag);
            else if (tag.name == "DataArray")
              Array(tag, stack.empty() ? std::string() : stack.back(), pos);
            else if (tag.name == "AppendedData")
            {
              const void* mark = std::memchr(data + pos, '_', size - pos);
              if (!mark)
                Refuse(m_Path, "the appended data has no start mark");
              m_AppendedStart = static_cast<std::uint64_t>(static_cast<const char*>(mark) - data) + 1;
              m_AppendedBase64 = tag.attributes["encoding"] == "base64";
              break;
            }
            if (!tag.selfClosing)
              stack.push_back(tag.name);
          }
          if (!polyData)
            return m_Summary;
          FinishPiece();
          for (const auto& array : m_Arrays)
          {
            CheckArray(array);
            if (array.format != "ascii")
              m_Summary.binary = true;
          }
          return m_Summary;
        }

      private:
        std::uint64_t Skip(std::uint64_t pos, const char* end)
        {
          const char* data = m_File.Data();
          const std::size_t n = std::strlen(end);
          for (std::uint64_t i = pos; i + n <= m_File.Size(); ++i)
            if (std::memcmp(data + i, end, n) == 0)
              return i + n;
          Refuse(m_Path, "the file ends inside an XML tag");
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
            if (name.empty() || i >= size || data[i] != '=' || i + 1 >= size ||
                (data[i + 1] != '"' && data[i + 1] != '\''))
              Refuse(m_Path, "a malformed XML tag <" + tag.name + ">");
            const char quote = data[i + 1];
            i += 2;
            const void* close = std::memchr(data + i, quote, size - i);
            if (!close)
              Refuse(m_Path, "the file ends inside the XML tag <" + tag.name + ">");
            const auto valueEnd = static_cast<std::uint64_t>(static_cast<const char*>(close) - data);
            tag.attributes[name] = std::string(data + i, data + valueEnd);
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

        void Array(XmlTag& tag, const std::string& section, std::uint64_t contentBegin)
        {
          XmlArray array;
          array.section = section;
          array.name = tag.attributes["Name"];
          array.type = tag.attributes["type"];
          array.format = tag.attributes["format"];
          array.components = Number(tag.attributes, "NumberOfComponents", 1);
          array.offset = Number(tag.attributes, "offset", -1);
          array.tuples = -2; // set when the piece ends
          if (section == "FieldData")
            array.tuples = Number(tag.attributes, "NumberOfTuples", -1);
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

        void CheckArray(const XmlArray& array)
        {
          const int typeSize = TypeSize(array.type);
          const std::string what = Describe(array);
          double expected = -1;
          if (array.tuples >= 0 && typeSize > 0)
          {
            expected = static_cast<double>(array.tuples) * static_cast<double>(array.components) * typeSize;
            CheckMemory(m_Path, expected, what);
          }
          const char* data = m_File.Data();
          if (array.format == "ascii")
          {
            const double room = static_cast<double>(array.contentEnd - array.contentBegin) + 1;
            if (expected >= 0 && static_cast<double>(array.tuples) * static_cast<double>(array.components) * 2 > room)
              Refuse(m_Path, what + " declares more values than its text holds");
            return;
          }
          const char* begin = nullptr;
          const char* end = data + m_File.Size();
          bool base64 = true;
          if (array.format == "binary")
          {
            begin = data + array.contentBegin;
            end = data + array.contentEnd;
          }
          else if (array.format == "appended")
          {
            if (m_AppendedStart == 0)
              Refuse(m_Path, what + " refers to appended data the file does not have");
            if (array.offset < 0 || static_cast<std::uint64_t>(array.offset) > m_File.Size() - m_AppendedStart)
              Refuse(m_Path, what + " has an offset outside the file");
            begin = data + m_AppendedStart + array.offset;
            base64 = m_AppendedBase64;
          }
          else
            Refuse(m_Path, what + " has an unknown format \"" + array.format.substr(0, 40) + "\"");
          DataSource source(begin, end, base64);
          const double bytes = m_Ratio > 0 ? CompressedBytes(source, what) : UncompressedBytes(source, what);
          if (expected > bytes)
          {
            std::ostringstream reason;
            reason << what << " declares " << Count(expected) << " bytes but its data holds " << Count(bytes);
            Refuse(m_Path, reason.str());
          }
        }

        std::uint64_t HeaderInteger(DataSource& source, const std::string& what)
        {
          std::uint64_t value = 0;
          if (!source.Integer(m_HeaderSize, m_BigEndian, value))
            Refuse(m_Path, "the file ends inside the data header of " + what);
          return value;
        }

        double UncompressedBytes(DataSource& source, const std::string& what)
        {
          const double bytes = static_cast<double>(HeaderInteger(source, what));
          if (bytes > source.Left())
          {
            std::ostringstream reason;
            reason << what << " declares " << Count(bytes) << " bytes of data, more than the file holds";
            Refuse(m_Path, reason.str());
          }
          return bytes;
        }

        double CompressedBytes(DataSource& source, const std::string& what)
        {
          const double blocks = static_cast<double>(HeaderInteger(source, what));
          const double blockSize = static_cast<double>(HeaderInteger(source, what));
          const double lastSize = static_cast<double>(HeaderInteger(source, what));
          if (blocks * m_HeaderSize > source.Left())
            Refuse(m_Path, what + " declares more compressed blocks than the file holds");
          if (blocks == 0)
            return 0;
          if (lastSize > blockSize)
            Refuse(m_Path, what + " has a last block larger than its block size");
          CheckMemory(m_Path, blockSize, what + " (block size)");
          double compressed = 0;
          for (double b = 0; b < blocks; ++b)
            compressed += static_cast<double>(HeaderInteger(source, what));
          if (compressed > source.Left())
            Refuse(m_Path, what + " declares more compressed data than the file holds");
          const double total = (blocks - 1) * blockSize + (lastSize > 0 ? lastSize : blockSize);
          CheckMemory(m_Path, total, what);
          if (total > (compressed + 64) * m_Ratio)
          {
            std::ostringstream reason;
            reason << what << " declares " << Count(total) << " bytes from " << Count(compressed)
                   << " compressed bytes, more than the compressor can give";
            Refuse(m_Path, reason.str());
          }
          return total;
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
