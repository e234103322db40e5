// The METADATA block that may follow an array of a legacy VTK file, read with the stream
// operations of the toolkit's own reader (line reads of at most 255 characters, word and
// number extraction), so that the check and the toolkit agree on where the block ends.

#include "mitkFilePreflightUtil.h"

#include <vtkInformationDoubleKey.h>
#include <vtkInformationDoubleVectorKey.h>
#include <vtkInformationIdTypeKey.h>
#include <vtkInformationIntegerKey.h>
#include <vtkInformationIntegerVectorKey.h>
#include <vtkInformationKey.h>
#include <vtkInformationKeyLookup.h>
#include <vtkInformationStringKey.h>
#include <vtkInformationStringVectorKey.h>
#include <vtkInformationUnsignedLongKey.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

namespace mitk
{
  namespace FilePreflight
  {
    namespace
    {
      class MetadataWalk
      {
      public:
        MetadataWalk(const std::string& path, std::istream& in, std::uint64_t fileSize,
                     std::uint64_t components, const std::string& context)
          : m_Path(path), m_In(in), m_FileSize(fileSize), m_Components(components), m_Context(context)
        {
        }

        void Run()
        {
          if (!SkipBlankLines())
            return;
          char line[256] = {};
          if (Peek(line, 8) < 8)
            return;
          Lower(line, 8);
          if (std::strncmp(line, "metadata", 8) != 0)
            return;
          if (!Line(line))
            return;
          while (Line(line))
          {
            Lower(line, 256);
            if (std::strlen(line) == 0)
              return;
            if (std::strncmp(line, "component_names", 15) == 0)
            {
              for (std::uint64_t i = 0; i < m_Components; ++i)
                if (!Line(line))
                  Refuse(m_Path, "the file ends inside the component names of " + m_Context);
              continue;
            }
            if (std::strncmp(line, "information", 11) == 0)
            {
              int keys = 0;
              if (std::sscanf(line, "information %d", &keys) == 1)
                Information(keys);
            }
          }
        }

      private:
        // Lines of blanks and carriage returns after the values are taken off; 256 blanks
        // without a line end would keep the toolkit looking forever.
        bool SkipBlankLines()
        {
          char line[256];
          std::size_t peeked = Peek(line, 256);
          bool ready = false;
          bool newData = false;
          do
          {
            newData = false;
            for (std::size_t i = 0; i < peeked; ++i)
            {
              if (line[i] == ' ' || line[i] == '\r')
                continue;
              if (line[i] == '\n')
              {
                if (!Line(line))
                  return false;
                peeked = Peek(line, 256);
                if (peeked == 0)
                  return false;
                newData = true;
              }
              else
                ready = true;
              break;
            }
            if (!ready && !newData && peeked == 256)
              Refuse(m_Path, "256 blanks without a line end after " + m_Context);
          } while (!ready && (peeked == 256 || newData));
          return true;
        }

        std::size_t Peek(char* out, std::size_t n)
        {
          m_In.read(out, static_cast<std::streamsize>(n));
          const std::streamsize got = m_In.gcount();
          if (!m_In)
            m_In.clear();
          m_In.seekg(-got, std::ios_base::cur);
          return static_cast<std::size_t>(got);
        }

        // False at the end of the file; a longer line is cut after 255 characters.
        bool Line(char (&line)[256])
        {
          line[0] = '\0';
          m_In.getline(line, 256);
          if (m_In.fail())
          {
            if (m_In.eof())
              return false;
            if (m_In.gcount() != 255)
              Refuse(m_Path, "a malformed METADATA block after " + m_Context);
            m_In.clear();
            m_In.ignore(std::numeric_limits<int>::max(), '\n');
          }
          const std::size_t n = std::strlen(line);
          if (n > 0 && line[n - 1] == '\r')
            line[n - 1] = '\0';
          return true;
        }

        static void Lower(char* text, std::size_t n)
        {
          for (std::size_t i = 0; i < n && text[i] != '\0'; ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        }

        // A word or a number as the toolkit extracts it; false when the stream stops. A
        // stream that fails before the end of the file would make the toolkit loop forever
        // in the key lines.
        template <typename T>
        bool Extract(T& value)
        {
          m_In >> value;
          return Good();
        }

        bool Word(char (&word)[256])
        {
          m_In.width(256);
          m_In >> word;
          return Good();
        }

        bool Good()
        {
          if (!m_In.fail())
            return true;
          if (!m_In.eof())
            Refuse(m_Path, "a malformed METADATA block after " + m_Context);
          return false;
        }

        // A vector key's count, bounded by what the rest of the file can hold.
        bool Count(int& length, std::size_t valueSize)
        {
          char word[256];
          if (!Word(word) || std::strncmp("DATA", word, 4) != 0 || !Extract(length))
            return false;
          const auto position = static_cast<std::uint64_t>(m_In.tellg());
          const std::uint64_t left = position < m_FileSize ? m_FileSize - position : 0;
          if (length < 0 || static_cast<std::uint64_t>(length) > left / 2 + 1)
            Refuse(m_Path, "a METADATA entry declares more values than the file holds after " + m_Context);
          CheckMemory(m_Path, static_cast<double>(length) * static_cast<double>(valueSize),
                      "a METADATA entry of " + m_Context);
          return true;
        }

        template <typename T>
        void Scalar()
        {
          char word[256];
          T value{};
          if (!Word(word) || std::strncmp("DATA", word, 4) != 0 || !Extract(value))
            return;
          char line[256];
          Line(line);
        }

        template <typename T>
        void Vector()
        {
          int length = 0;
          if (!Count(length, sizeof(T)) || length == 0)
            return;
          for (int i = 0; i < length; ++i)
          {
            T value{};
            if (!Extract(value))
              break;
          }
          char line[256];
          Line(line);
        }

        void Strings()
        {
          int length = 0;
          if (!Count(length, 256))
            return;
          char line[256];
          Line(line);
          for (int i = 0; i < length; ++i)
            if (!Line(line))
              return;
        }

        void Information(int keys)
        {
          char line[256];
          for (int key = 0; key < keys; ++key)
          {
            do
            {
              if (!Line(line))
                return;
            } while (std::strlen(line) == 0);
            if (std::strncmp("NAME ", line, 5) != 0)
              continue;
            char name[256];
            char location[256];
            if (std::sscanf(line, "NAME %255s LOCATION %255s", name, location) != 2)
              continue;
            vtkInformationKey* found = vtkInformationKeyLookup::Find(name, location);
            if (!found)
              continue;
            if (vtkInformationDoubleKey::SafeDownCast(found))
              Scalar<double>();
            else if (vtkInformationDoubleVectorKey::SafeDownCast(found))
              Vector<double>();
            else if (vtkInformationIdTypeKey::SafeDownCast(found))
              Scalar<vtkIdType>();
            else if (vtkInformationIntegerKey::SafeDownCast(found))
              Scalar<int>();
            else if (vtkInformationIntegerVectorKey::SafeDownCast(found))
              Vector<int>();
            else if (vtkInformationStringKey::SafeDownCast(found))
              Line(line);
            else if (vtkInformationStringVectorKey::SafeDownCast(found))
              Strings();
            else if (vtkInformationUnsignedLongKey::SafeDownCast(found))
              Scalar<unsigned long>();
          }
        }

        const std::string& m_Path;
        std::istream& m_In;
        std::uint64_t m_FileSize;
        std::uint64_t m_Components;
        const std::string& m_Context;
      };
    }

    std::uint64_t SkipLegacyMetadata(const std::string& path, std::istream& in, std::uint64_t fileSize,
                                     std::uint64_t position, std::uint64_t components, const std::string& context)
    {
      in.clear();
      in.seekg(static_cast<std::streamoff>(position));
      MetadataWalk(path, in, fileSize, components, context).Run();
      if (in.fail())
        return fileSize;
      const std::streamoff end = in.tellg();
      return end < 0 ? fileSize : static_cast<std::uint64_t>(end);
    }
  }
}
