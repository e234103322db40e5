#include "mitkFilePreflight.h"

#include "mitkFilePreflightImageHeaders.h"
#include "mitkFilePreflightUtil.h"

#include <zlib.h>

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

namespace mitk
{
  namespace FilePreflight
  {
    namespace
    {
      std::string Sibling(const std::string& header, const std::string& name)
      {
        const std::filesystem::path file(name);
        if (file.is_absolute())
          return name;
        return (std::filesystem::path(header).parent_path() / file).string();
      }

      // Size of a data file another file names; refuses a missing one.
      std::uint64_t DataFileSize(const std::string& path, const std::string& dataFile)
      {
        std::error_code error;
        const std::string full = Sibling(path, dataFile);
        if (!std::filesystem::is_regular_file(full, error))
          Refuse(path, "the data file \"" + dataFile.substr(0, 200) + "\" does not exist");
        return std::filesystem::file_size(full, error);
      }

      void CheckFits(const std::string& path, double needed, std::uint64_t available, const std::string& what)
      {
        if (needed > static_cast<double>(available))
        {
          std::ostringstream reason;
          reason << "the file is truncated: " << what << " needs " << Number(needed) << " bytes, the file holds "
                 << available;
          Refuse(path, reason.str());
        }
      }

      // zlib cannot expand data by more than about 1032 times.
      void CheckDeflated(const std::string& path, double needed, std::uint64_t compressed, const std::string& what)
      {
        if (needed > (static_cast<double>(compressed) + 64) * 1100)
        {
          std::ostringstream reason;
          reason << what << " declares " << Number(needed) << " bytes, more than " << compressed
                 << " compressed bytes can hold";
          Refuse(path, reason.str());
        }
      }

      // Skips `count` lines of the data, as the toolkit's line skip does.
      void SkipLines(const std::string& path, FileCursor& in, std::int64_t count)
      {
        for (std::int64_t line = 0; line < count; ++line)
          for (int c = in.Get(); c != '\n'; c = in.Get())
            if (c < 0)
              Refuse(path, "the file ends inside the lines to skip");
      }

      // Inflates compressed data from a cursor, reading at most `limit` bytes of it.
      class Inflation
      {
      public:
        Inflation(const std::string& path, FileCursor& in, std::uint64_t limit, int windowBits)
          : m_In(in), m_Limit(limit), m_Input(1 << 16), m_Output(1 << 16)
        {
          if (inflateInit2(&m_Stream, windowBits) != Z_OK)
            Refuse(path, "the compressed data cannot be inflated");
        }
        ~Inflation() { inflateEnd(&m_Stream); }
        Inflation(const Inflation&) = delete;
        Inflation& operator=(const Inflation&) = delete;

        // Inflates at most `wanted` bytes (and 64 KiB) more, adding them to `produced`; zlib's
        // status (Z_BUF_ERROR without progress: the input ended).
        int Inflate(double wanted, double& produced)
        {
          if (m_Stream.avail_in == 0)
            Fill();
          const auto room = static_cast<uInt>(std::min(static_cast<double>(m_Output.size()), wanted));
          m_Stream.next_out = m_Output.data();
          m_Stream.avail_out = room;
          const int status = inflate(&m_Stream, Z_NO_FLUSH);
          produced += room - m_Stream.avail_out;
          return status;
        }
        void NextMember() { inflateReset(&m_Stream); }
        // Where the input not yet inflated starts in the file.
        std::uint64_t Position() const { return m_In.Position() - m_Stream.avail_in; }
        std::string Error(int status) const
        {
          return m_Stream.msg ? m_Stream.msg : "zlib error " + std::to_string(status);
        }

      private:
        void Fill()
        {
          const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({m_Input.size(), m_In.Remaining(), m_Limit}));
          if (n == 0 || !m_In.Read(m_Input.data(), n))
            return;
          m_Limit -= n;
          m_Stream.next_in = m_Input.data();
          m_Stream.avail_in = static_cast<uInt>(n);
        }

        FileCursor& m_In;
        std::uint64_t m_Limit;
        std::vector<unsigned char> m_Input;
        std::vector<unsigned char> m_Output;
        z_stream m_Stream{};
      };

      // Refuses inflated data that gave fewer bytes than `needed`, or all of them without
      // reaching the stream's end (status) with its checksum intact.
      void CheckInflated(const std::string& path, const Inflation& stream, int status, double produced, double needed)
      {
        if (produced < needed)
        {
          std::ostringstream reason;
          reason << "the compressed data are damaged or cut: they give " << Number(produced) << " of the "
                 << Number(needed) << " bytes the header declares";
          Refuse(path, reason.str());
        }
        if (status != Z_STREAM_END)
        {
          if (status != Z_OK && status != Z_BUF_ERROR)
            Refuse(path, "the compressed data are damaged (" + stream.Error(status) + ")");
          Refuse(path, "the compressed data are cut: they end before their checksum");
        }
      }

      // What follows a gzip member, as the toolkit's NRRD gzip reader reads it where a member
      // ends: fewer than two bytes end the data, two that are not the gzip magic number too
      // (they and the rest are read as they are); a gzip header starts another member. A
      // header that is cut or damaged is refused: the reader fails on it and leaks.
      enum class GzipTail
      {
        End,
        Plain,
        Member
      };

      GzipTail ReadGzipTail(const std::string& path, const std::string& dataPath, std::uint64_t position)
      {
        FileCursor in(dataPath);
        in.Skip(position);
        if (in.Remaining() < 2)
          return GzipTail::End;
        if (in.Get() != 0x1f || in.Get() != 0x8b)
          return GzipTail::Plain;
        const std::string damaged = "the compressed data are followed by a damaged or cut gzip header";
        const int method = in.Get();
        const int flags = in.Get();
        if (method != Z_DEFLATED || flags < 0 || (flags & 0xe0) != 0)
          Refuse(path, damaged);
        bool cut = !in.Skip(6); // time, extra flags, system
        if (!cut && (flags & 0x04) != 0)
        {
          const int low = in.Get();
          const int high = in.Get();
          cut = high < 0 || !in.Skip(static_cast<std::uint64_t>(low | (high << 8)));
        }
        for (const int field : {0x08, 0x10}) // name, comment
          if (!cut && (flags & field) != 0)
          {
            int c = in.Get();
            while (c > 0)
              c = in.Get();
            cut = c < 0;
          }
        if (!cut && (flags & 0x02) != 0)
          cut = !in.Skip(2);
        if (cut)
          Refuse(path, damaged);
        return GzipTail::Member;
      }

      // The toolkit's gzip reader cleans up badly after a damaged stream: the stream from
      // `start` (after `lineSkip` lines) must inflate to `needed` bytes, its members intact.
      // Where the last of them comes out, the member must either end, with the checksum and
      // length that zlib checks at its end as the reader does, and be followed by what the
      // reader accepts there (ReadGzipTail), or go on (the reader stops before that end; the
      // check stops one byte on). With `wholeStream` (a byte skip of -1) the reader inflates
      // every member to the end of the file, and so does the check.
      void CheckGzipStream(const std::string& path, const std::string& dataPath, std::uint64_t start,
                           std::int64_t lineSkip, double needed, bool wholeStream = false)
      {
        FileCursor in(dataPath);
        if (!in.Skip(start))
          Refuse(path, "the compressed data start past the end of the file");
        SkipLines(path, in, lineSkip);
        Inflation stream(path, in, in.Remaining(), 16 + MAX_WBITS);
        double produced = 0;
        int status = Z_OK;
        while (wholeStream || produced <= needed)
        {
          const double before = produced;
          status = stream.Inflate(wholeStream ? 65536.0 : needed - produced + 1, produced);
          if (status == Z_STREAM_END)
          {
            if (!wholeStream && produced > needed)
              break;
            if (wholeStream || produced == needed)
            {
              const GzipTail tail = ReadGzipTail(path, dataPath, stream.Position());
              if (tail == GzipTail::Plain && wholeStream)
                produced += static_cast<double>(in.Size() - stream.Position());
              if (tail != GzipTail::Member || !wholeStream)
                break;
            }
            // Another member follows.
            stream.NextMember();
            status = Z_OK;
          }
          else if ((status == Z_BUF_ERROR && produced == before) || (status != Z_OK && status != Z_BUF_ERROR))
            break;
        }
        if (!wholeStream && produced > needed)
          return;
        CheckInflated(path, stream, status, produced, needed);
      }
    }

    namespace
    {
      // The toolkit splits a LIST or numbered-file ElementDataFile into words at spaces, each
      // into a buffer of 80 characters, and counts a run of three spaces or more as two words
      // (it then reads a word it never wrote).
      void CheckMetaWords(const std::string& path, const std::string& value)
      {
        if (value.find("   ") != std::string::npos)
          Refuse(path, "ElementDataFile holds three spaces in a row, which the toolkit miscounts");
        for (std::size_t start = 0; start < value.size();)
        {
          const std::size_t space = value.find(' ', start);
          const std::size_t end = space == std::string::npos ? value.size() : space;
          if (end - start >= 80)
            Refuse(path, "ElementDataFile holds a word longer than the toolkit's 79 characters");
          start = end + 1;
        }
      }

      // The slice files of "ElementDataFile = LIST [dimension]", one name per line after the
      // header, read as the toolkit reads them: a line counts once it ends, trailing blanks
      // and unprintable characters are cut (never the first character), and each file holds
      // a slice of the given dimension.
      void CheckMetaList(const std::string& path, const MetaHeader& header, const std::vector<std::string>& words,
                         FileCursor& in, double imageBytes)
      {
        std::int64_t dimension = header.dims - 1;
        if (words.size() > 1)
        {
          std::int64_t value = 0;
          if (!ParseInt(words[1], value) || value < 0)
            Refuse(path, "invalid slice dimension \"" + words[1].substr(0, 40) + "\" in ElementDataFile LIST");
          if (value != 0 && value <= header.dims)
            dimension = value;
        }
        if (dimension >= 10)
          Refuse(path, "a LIST slice of 10 dimensions");
        double files = 1;
        for (std::int64_t i = header.dims; i > dimension; --i)
          files *= static_cast<double>(header.size[static_cast<std::size_t>(i - 1)]);
        const double sliceBytes = imageBytes / files;
        const std::string folder = std::filesystem::path(path).parent_path().string();
        double named = 0;
        std::string line;
        while (named < files)
        {
          line.clear();
          int c = in.Get();
          while (c >= 0 && c != '\n')
          {
            if (line.size() >= 4096)
              Refuse(path, "a slice file name longer than 4096 characters in ElementDataFile LIST");
            line.push_back(static_cast<char>(c));
            c = in.Get();
          }
          if (c < 0)
            break; // the toolkit skips a last line without its end
          if (line.empty())
            Refuse(path, "an empty slice file name in ElementDataFile LIST");
          std::size_t end = line.size() - 1;
          while (end > 0 && (std::isspace(static_cast<unsigned char>(line[end])) ||
                             !std::isprint(static_cast<unsigned char>(line[end]))))
            --end;
          const std::string name = line.substr(0, end + 1);
          const std::string full = name[0] == '/' ? name : folder.empty() ? name : folder + "/" + name;
          std::error_code error;
          if (!std::filesystem::is_regular_file(full, error))
            Refuse(path, "the slice file \"" + name.substr(0, 200) + "\" does not exist");
          if (!header.compressed)
            CheckFits(path, sliceBytes, std::filesystem::file_size(full, error),
                      "the slice in \"" + name.substr(0, 200) + "\"");
          ++named;
        }
        if (named < files)
          Refuse(path, "ElementDataFile LIST names fewer files than the image has slices");
      }
    }

    namespace
    {
      // The toolkit inflates the CompressedDataSize bytes (zlib or gzip) until the image is
      // full, and loads the image whatever zlib said: the stream must give exactly the image's
      // bytes and end there, its checksum intact.
      void CheckMetaCompressed(const std::string& path, const std::string& dataPath, std::uint64_t start,
                               std::uint64_t compressedSize, double bytes)
      {
        FileCursor in(dataPath);
        in.Skip(start);
        Inflation stream(path, in, compressedSize, 32 + MAX_WBITS);
        double produced = 0;
        int status = Z_OK;
        while (produced <= bytes)
        {
          const double before = produced;
          status = stream.Inflate(bytes - produced + 1, produced);
          if (status == Z_STREAM_END || (status == Z_BUF_ERROR && produced == before) ||
              (status != Z_OK && status != Z_BUF_ERROR))
            break;
        }
        if (produced > bytes)
          Refuse(path, "the compressed data give more than the " + Number(bytes) + " bytes the header declares");
        CheckInflated(path, stream, status, produced, bytes);
      }
    }

    void CheckMetaImage(const std::string& path, CompressedData data)
    {
      FileCursor in(path);
      MetaHeader header = ReadMetaHeader(path, in);
      if (header.dims == 0 || header.size.size() != static_cast<std::size_t>(header.dims))
        Refuse(path, "the header has no NDims or DimSize");
      if (header.elementSize == 0)
        Refuse(path, "the header has no ElementType");
      if (header.dims >= 4 && static_cast<std::uint64_t>(header.size[3]) > MaxTimeSteps)
        Refuse(path, "more than " + std::to_string(MaxTimeSteps) + " time steps");
      double bytes = static_cast<double>(header.channels) * header.elementSize;
      for (auto size : header.size)
        bytes *= static_cast<double>(size);
      CheckMemory(path, bytes, "the image");

      const auto words = SplitWords(header.dataFile);
      if (words.empty())
        Refuse(path, "ElementDataFile is empty");
      // Without its size the toolkit measures compressed data from the stream.
      if (header.compressed && header.compressedSize < 0)
        Refuse(path, "compressed data without CompressedDataSize");
      const bool list = header.dataFile.compare(0, 4, "LIST") == 0;
      if (list || header.dataFile.find('%') != std::string::npos)
        CheckMetaWords(path, header.dataFile);
      // The toolkit takes any name that starts with LIST as a list, before patterns.
      if (list)
      {
        CheckMetaList(path, header, words, in, bytes);
        return;
      }
      if (header.dataFile.find('%') != std::string::npos)
      {
        CheckPattern(path, words, "ElementDataFile");
        // The toolkit reads more than three numbers as a name with blanks and the last three
        // numbers, and without a step it divides the range by the last size (a step of 0 makes
        // it divide by zero).
        if (words.size() > 4)
          Refuse(path, "ElementDataFile has more than a pattern and three numbers");
        if (words.size() == 3)
        {
          std::int64_t first = 0;
          std::int64_t last = 0;
          ParseInt(words[1], first);
          ParseInt(words[2], last);
          if ((last - first) / header.size.back() == 0)
            Refuse(path, "ElementDataFile's numbered-file range gives a step of 0 for " +
                           std::to_string(header.size.back()) + " slices");
        }
        return;
      }
      const std::uint64_t size = words[0] == "LOCAL" ? in.Size() : DataFileSize(path, header.dataFile);
      const std::uint64_t start = words[0] == "LOCAL" ? header.dataStart : 0;
      if (header.compressed)
      {
        CheckFits(path, static_cast<double>(start + header.compressedSize), size, "the compressed data");
        CheckDeflated(path, bytes, static_cast<std::uint64_t>(header.compressedSize), "the image");
        if (data == CompressedData::Inflate)
          CheckMetaCompressed(path, words[0] == "LOCAL" ? path : Sibling(path, header.dataFile), start,
                              static_cast<std::uint64_t>(header.compressedSize), bytes);
        return;
      }
      if (words[0] == "LOCAL")
      {
        CheckFits(path, static_cast<double>(header.dataStart) + bytes, in.Size(), "the image data");
        return;
      }
      const double skip = header.headerSize > 0 ? static_cast<double>(header.headerSize) : 0.0;
      CheckFits(path, skip + bytes, size, "the image data in \"" + header.dataFile.substr(0, 200) + "\"");
    }

    // --- NIfTI ---

    namespace
    {
      int NiftiTypeSize(int type)
      {
        switch (type)
        {
          case 2:
          case 256:
            return 1;
          case 4:
          case 512:
            return 2;
          case 8:
          case 16:
          case 768:
          case 2304:
            return 4;
          case 128:
            return 3;
          case 32:
          case 64:
          case 1024:
          case 1280:
            return 8;
          case 1536:
          case 1792:
            return 16;
          case 2048:
            return 32;
          default:
            return 0;
        }
      }

      // Reads up to n bytes from the start of a plain or gzip file; returns the count. Gzip
      // data that fail before n bytes (a small file meets its checksum there) are refused.
      int ReadStart(const std::string& path, unsigned char* out, int n)
      {
        gzFile gz = gzopen(path.c_str(), "rb");
        if (!gz)
          Refuse(path, "the file cannot be opened");
        const int got = gzread(gz, out, static_cast<unsigned>(n));
        int code = Z_OK;
        const std::string error = got < n ? gzerror(gz, &code) : "";
        gzclose(gz);
        if (code == Z_BUF_ERROR)
          Refuse(path, "the compressed data are cut");
        if (code != Z_OK)
        {
          // zlib names the file before its reason.
          const auto colon = error.rfind(": ");
          const std::string reason = colon == std::string::npos ? error : error.substr(colon + 2);
          Refuse(path, "the compressed data are damaged (" + reason + ")");
        }
        return got;
      }

      class NiftiFields
      {
      public:
        NiftiFields(const unsigned char* bytes, bool swap) : m_Bytes(bytes), m_Swap(swap) {}
        std::int64_t I16(int offset) const { return static_cast<std::int16_t>(Raw<std::uint16_t>(offset)); }
        std::int64_t I32(int offset) const { return static_cast<std::int32_t>(Raw<std::uint32_t>(offset)); }
        std::int64_t I64(int offset) const { return static_cast<std::int64_t>(Raw<std::uint64_t>(offset)); }
        double F32(int offset) const
        {
          const std::uint32_t bits = Raw<std::uint32_t>(offset);
          float value;
          std::memcpy(&value, &bits, 4);
          return value;
        }
        double F64(int offset) const
        {
          const std::uint64_t bits = Raw<std::uint64_t>(offset);
          double value;
          std::memcpy(&value, &bits, 8);
          return value;
        }

      private:
        template <typename T>
        T Raw(int offset) const
        {
          T value;
          std::memcpy(&value, m_Bytes + offset, sizeof(T));
          if (!m_Swap)
            return value;
          T swapped = 0;
          for (std::size_t i = 0; i < sizeof(T); ++i)
            swapped = static_cast<T>((swapped << 8) | ((value >> (8 * i)) & 0xff));
          return swapped;
        }

        const unsigned char* m_Bytes;
        bool m_Swap;
      };

      struct NiftiLayout
      {
        int version = 0;
        bool pair = false;
        std::int64_t dims[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int type = 0;
        double pixdim[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        double voxOffset = 0;
        double sclSlope = 0;
        double sclInter = 0;
        std::int64_t qformCode = 0;
        std::int64_t sformCode = 0;
        double quatern[6] = {0, 0, 0, 0, 0, 0};
        double srow[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      };

      NiftiLayout ReadNiftiHeader(const std::string& path, const unsigned char* h, int size)
      {
        NiftiLayout layout;
        bool swap = false;
        for (bool s : {false, true})
        {
          const std::int64_t sizeofHeader = NiftiFields(h, s).I32(0);
          if (sizeofHeader == 348 || sizeofHeader == 540)
          {
            layout.version = sizeofHeader == 348 ? 1 : 2;
            swap = s;
            break;
          }
        }
        if (layout.version == 0 || size < (layout.version == 1 ? 348 : 540))
          Refuse(path, "not a NIfTI header (or the header is truncated)");
        const NiftiFields f(h, swap);
        if (layout.version == 1)
        {
          const char* magic = reinterpret_cast<const char*>(h + 344);
          layout.pair = std::memcmp(magic, "ni1\0", 4) == 0;
          for (int i = 0; i < 8; ++i)
          {
            layout.dims[i] = f.I16(40 + 2 * i);
            layout.pixdim[i] = f.F32(76 + 4 * i);
          }
          layout.type = static_cast<int>(f.I16(70));
          layout.voxOffset = f.F32(108);
          layout.sclSlope = f.F32(112);
          layout.sclInter = f.F32(116);
          layout.qformCode = f.I16(252);
          layout.sformCode = f.I16(254);
          for (int i = 0; i < 6; ++i)
            layout.quatern[i] = f.F32(256 + 4 * i);
          for (int i = 0; i < 12; ++i)
            layout.srow[i] = f.F32(280 + 4 * i);
        }
        else
        {
          layout.pair = std::memcmp(h + 4, "ni2\0", 4) == 0;
          layout.type = static_cast<int>(f.I16(12));
          for (int i = 0; i < 8; ++i)
          {
            layout.dims[i] = f.I64(16 + 8 * i);
            layout.pixdim[i] = f.F64(104 + 8 * i);
          }
          layout.voxOffset = static_cast<double>(f.I64(168));
          layout.sclSlope = f.F64(176);
          layout.sclInter = f.F64(184);
          layout.qformCode = f.I32(344);
          layout.sformCode = f.I32(348);
          for (int i = 0; i < 6; ++i)
            layout.quatern[i] = f.F64(352 + 8 * i);
          for (int i = 0; i < 12; ++i)
            layout.srow[i] = f.F64(400 + 8 * i);
        }
        return layout;
      }

      // The toolkit scales RGB voxels as well (NIfTI says it must not) and then copies four bytes
      // per channel out of one: an RGB file with a scaling is refused. The NIfTI library reads a
      // non-finite scl_slope or scl_inter as 0, and a slope of 0 means no scaling.
      void CheckNiftiRgbScaling(const std::string& path, const NiftiLayout& layout)
      {
        constexpr int Rgb24 = 128;
        constexpr int Rgba32 = 2304;
        if (layout.type != Rgb24 && layout.type != Rgba32)
          return;
        const double slope = std::isfinite(layout.sclSlope) ? layout.sclSlope : 0;
        const double inter = std::isfinite(layout.sclInter) ? layout.sclInter : 0;
        if ((slope != 0 && slope != 1) || inter != 0)
          Refuse(path, std::string(layout.type == Rgb24 ? "RGB24" : "RGBA32") +
                         " voxels with an intensity scaling (scl_slope " + Number(layout.sclSlope) + ", scl_inter " +
                         Number(layout.sclInter) + ") are not supported");
      }

      void CheckNiftiOrientation(const std::string& path, const NiftiLayout& layout)
      {
        const std::int64_t spatial = std::min<std::int64_t>(layout.dims[0], 3);
        for (std::int64_t i = 1; i <= layout.dims[0] && i < 8; ++i)
          if (!std::isfinite(layout.pixdim[i]))
            Refuse(path, "the voxel size (pixdim) is not finite");
        if (layout.qformCode > 0)
        {
          for (double value : layout.quatern)
            if (!std::isfinite(value))
              Refuse(path, "the orientation (qform) is not finite");
          if (!std::isfinite(layout.pixdim[0]))
            Refuse(path, "the orientation (qform) is not finite");
          for (std::int64_t i = 1; i <= spatial; ++i)
            if (layout.pixdim[i] == 0)
              Refuse(path, "the orientation (qform) is not invertible: a voxel size is zero");
        }
        if (layout.sformCode > 0)
        {
          for (double value : layout.srow)
            if (!std::isfinite(value))
              Refuse(path, "the orientation (sform) is not finite");
          const double* m = layout.srow;
          // The toolkit makes the sform's axes orthonormal in single precision, which never
          // ends for some values near the top of its range (-2^127 did): values whose squares
          // overflow it, far beyond any scanner's millimetres, are refused.
          const double largest = std::sqrt(static_cast<double>(std::numeric_limits<float>::max()));
          for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
              if (std::abs(m[4 * row + column]) >= largest)
                Refuse(path, "the orientation (sform) holds values too large for the toolkit's single precision");
          const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                             m[2] * (m[4] * m[9] - m[5] * m[8]);
          if (!(std::abs(det) > 0) || !std::isfinite(det))
            Refuse(path, "the orientation (sform) is not invertible");
        }
      }

      bool IsGzip(const std::string& path)
      {
        unsigned char magic[2] = {0, 0};
        std::FILE* file = std::fopen(path.c_str(), "rb");
        const bool ok = file && std::fread(magic, 1, 2, file) == 2;
        if (file)
          std::fclose(file);
        return ok && magic[0] == 0x1f && magic[1] == 0x8b;
      }

      std::string Replace(const std::string& path, const std::string& from, const std::string& to)
      {
        const std::string base = path.substr(0, path.size() - from.size());
        const bool upper = !from.empty() && std::isupper(static_cast<unsigned char>(path[path.size() - from.size() + 1]));
        std::string ending = to;
        if (upper)
          for (auto& c : ending)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return base + ending;
      }

      // The .img beside a .hdr (or the .hdr beside a .img), plain or .gz, that exists.
      std::string Partner(const std::string& path, const std::string& from, const std::string& to)
      {
        for (const std::string& suffix : {from + ".gz", from})
          if (EndsWithNoCase(path, suffix))
          {
            std::error_code error;
            for (const std::string& candidate : {Replace(path, suffix, to), Replace(path, suffix, to + ".gz")})
              if (std::filesystem::is_regular_file(candidate, error))
                return candidate;
            Refuse(path, "the partner file (" + to + ") does not exist");
          }
        return std::string();
      }
    }

    void CheckNifti(const std::string& path, CompressedData data)
    {
      FileSize(path);
      std::string headerPath = path;
      std::string dataPath = path;
      if (EndsWithNoCase(path, ".hdr") || EndsWithNoCase(path, ".hdr.gz"))
        dataPath = Partner(path, ".hdr", ".img");
      else if (EndsWithNoCase(path, ".img") || EndsWithNoCase(path, ".img.gz"))
        headerPath = Partner(path, ".img", ".hdr");
      unsigned char header[540] = {};
      const int got = ReadStart(headerPath, header, sizeof(header));
      const NiftiLayout layout = ReadNiftiHeader(path, header, got);
      if (layout.dims[0] < 1 || layout.dims[0] > 7)
        Refuse(path, "the number of dimensions " + std::to_string(layout.dims[0]) + " is not between 1 and 7");
      const int typeSize = NiftiTypeSize(layout.type);
      if (typeSize == 0)
        Refuse(path, "unsupported data type " + std::to_string(layout.type));
      CheckNiftiRgbScaling(path, layout);
      double bytes = typeSize;
      for (std::int64_t i = 1; i <= layout.dims[0]; ++i)
      {
        if (layout.dims[i] < 1)
          Refuse(path, "invalid size " + std::to_string(layout.dims[i]) + " along axis " + std::to_string(i - 1));
        bytes *= static_cast<double>(layout.dims[i]);
      }
      if (layout.dims[0] >= 4 && static_cast<std::uint64_t>(layout.dims[4]) > MaxTimeSteps)
        Refuse(path, "more than " + std::to_string(MaxTimeSteps) + " time steps");
      CheckMemory(path, bytes, "the image");
      if (!std::isfinite(layout.voxOffset) || layout.voxOffset < 0)
        Refuse(path, "invalid data offset (vox_offset " + Number(layout.voxOffset) + ")");
      CheckNiftiOrientation(path, layout);

      const double needed = std::floor(layout.voxOffset) + bytes;
      CheckMemory(path, needed, "the data");
      if (IsGzip(dataPath))
      {
        CheckDeflated(path, needed, FileSize(dataPath), "the image");
        if (data == CompressedData::Inflate)
          CheckGzipStream(path, dataPath, 0, 0, needed);
      }
      else
        CheckFits(path, needed, FileSize(dataPath), "the image data");
    }

    // --- NRRD ---

    namespace
    {
      // How the toolkit scans a text value of the type: types smaller than int as an int, the
      // others with their own conversion.
      enum class NrrdScan
      {
        Int,
        Unsigned,
        LongLong,
        UnsignedLongLong,
        Float,
        Double
      };

      NrrdScan NrrdScanOf(const std::string& type, int size)
      {
        const bool isUnsigned = type[0] == 'u';
        if (type == "float")
          return NrrdScan::Float;
        if (type == "double")
          return NrrdScan::Double;
        if (size == 8)
          return isUnsigned ? NrrdScan::UnsignedLongLong : NrrdScan::LongLong;
        return size == 4 && isUnsigned ? NrrdScan::Unsigned : NrrdScan::Int;
      }

      // Whether the toolkit reads the word as a value: scanf's conversion for the type, a
      // floating-point word holding "nan" or "inf" (in any case) taken as such.
      bool ScansAsValue(const char* word, NrrdScan scan)
      {
        union
        {
          int i;
          unsigned u;
          long long ll;
          unsigned long long ull;
          float f;
          double d;
        } value;
        switch (scan)
        {
          case NrrdScan::Int:
            return std::sscanf(word, "%d", &value.i) == 1;
          case NrrdScan::Unsigned:
            return std::sscanf(word, "%u", &value.u) == 1;
          case NrrdScan::LongLong:
            return std::sscanf(word, "%lld", &value.ll) == 1;
          case NrrdScan::UnsignedLongLong:
            return std::sscanf(word, "%llu", &value.ull) == 1;
          case NrrdScan::Float:
          case NrrdScan::Double:
          {
            const std::string lower = Lower(word);
            if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos)
              return true;
            return scan == NrrdScan::Float ? std::sscanf(word, "%f", &value.f) == 1
                                           : std::sscanf(word, "%lf", &value.d) == 1;
          }
        }
        return false;
      }

      // The C locale for as long as it lives, in this thread (the toolkit reads in it).
      class CLocale
      {
      public:
        CLocale() : m_Locale(newlocale(LC_ALL_MASK, "C", nullptr)), m_Previous(m_Locale ? uselocale(m_Locale) : nullptr)
        {
        }
        ~CLocale()
        {
          if (!m_Locale)
            return;
          uselocale(m_Previous);
          freelocale(m_Locale);
        }
        CLocale(const CLocale&) = delete;
        CLocale& operator=(const CLocale&) = delete;

      private:
        locale_t m_Locale;
        locale_t m_Previous;
      };

      // Text data as the toolkit reads them: words split at the C locale's white space, into
      // a buffer of 1024 characters (a longer word overflows it); a lone "," is skipped, commas
      // before a value are dropped, and each of the `values` values must scan.
      void CheckNrrdText(const std::string& path, FileCursor& in, double values, NrrdScan scan)
      {
        constexpr std::size_t MaxWord = 1024;
        const auto isSpace = [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        const CLocale locale;
        std::string word;
        double read = 0;
        while (read < values)
        {
          int c = in.Get();
          while (isSpace(c))
            c = in.Get();
          word.clear();
          for (; c >= 0 && !isSpace(c); c = in.Get())
          {
            if (word.size() == MaxWord)
              Refuse(path, "value " + Number(read + 1) + " of the text data is longer than " +
                             std::to_string(MaxWord) + " characters");
            word.push_back(static_cast<char>(c));
          }
          if (word.empty())
            Refuse(path, "the text data end after " + Number(read) + " of the " + Number(values) +
                           " values the header declares");
          if (word == ",")
            continue;
          const char* value = word.c_str() + std::strspn(word.c_str(), ",");
          if (!ScansAsValue(value, scan))
            Refuse(path, "value " + Number(read + 1) + " of the text data, \"" + word.substr(0, 40) +
                           "\", is not a number");
          ++read;
        }
      }

      // Hex data as the toolkit reads them: a byte's lower seven bits name a hex digit or
      // white space (skipped); anything else ends the data.
      void CheckNrrdHex(const std::string& path, FileCursor& in, double bytes)
      {
        const double digits = 2 * bytes;
        double read = 0;
        while (read < digits)
        {
          const int c = in.Get();
          if (c < 0)
            Refuse(path, "the hex data end after " + Number(read) + " of the " + Number(digits) +
                           " digits the header declares");
          const int low = c & 0x7f;
          if (std::isxdigit(low))
            ++read;
          else if (low != ' ' && (low < '\t' || low > '\r'))
            Refuse(path, "digit " + Number(read + 1) + " of the hex data is not a hex digit (byte " +
                           std::to_string(c) + ")");
        }
      }

      // Text or hex data after `lineSkip` lines and `byteSkip` bytes (the toolkit refuses a
      // byte skip of -1 there itself).
      void CheckNrrdTextOrHex(const std::string& path, FileCursor& in, bool hex, std::int64_t lineSkip,
                              std::int64_t byteSkip, double bytes, const std::string& typeName, int typeSize)
      {
        SkipLines(path, in, lineSkip);
        if (byteSkip < 0)
          return;
        if (!in.Skip(static_cast<std::uint64_t>(byteSkip)))
          Refuse(path, "the byte skip of " + std::to_string(byteSkip) + " goes past the end of the file");
        if (hex)
          CheckNrrdHex(path, in, bytes);
        else
          CheckNrrdText(path, in, bytes / typeSize, NrrdScanOf(typeName, typeSize));
      }
    }

    void CheckNrrd(const std::string& path, CompressedData data)
    {
      FileCursor in(path);
      const auto [sizes, typeSize, typeName, encoding, dataFile, byteSkip, lineSkip] = ReadNrrdHeader(path, in);
      const bool raw = encoding == "raw";
      const bool text = encoding == "txt" || encoding == "text" || encoding == "ascii";
      const bool hex = encoding == "hex";
      if (!raw && !text && !hex && encoding != "gz" && encoding != "gzip" && encoding != "bz2" && encoding != "bzip2")
        Refuse(path, "unsupported encoding \"" + encoding.substr(0, 40) + "\"");
      double bytes = typeSize;
      for (std::size_t i = 0; i < sizes.size(); ++i)
      {
        if (i >= 3 && static_cast<std::uint64_t>(sizes[i]) > MaxTimeSteps)
          Refuse(path, "axis " + std::to_string(i) + " has more than " + std::to_string(MaxTimeSteps) + " samples");
        bytes *= static_cast<double>(sizes[i]);
      }
      CheckMemory(path, bytes, "the image");

      double needed = raw ? bytes : hex ? 2 * bytes : text ? 2 * bytes / typeSize - 1 : 0;
      if (raw && byteSkip > 0)
        needed += static_cast<double>(byteSkip);
      const bool deflated = encoding == "gz" || encoding == "gzip";
      const double inflated = bytes + static_cast<double>(std::max<std::int64_t>(byteSkip, 0));
      if (dataFile.empty())
      {
        if (deflated)
        {
          CheckDeflated(path, bytes, in.Remaining(), "the image");
          if (data == CompressedData::Inflate)
            CheckGzipStream(path, path, in.Position(), lineSkip, inflated, byteSkip < 0);
        }
        CheckFits(path, needed, in.Remaining(), "the image data");
        if ((text || hex) && data == CompressedData::Inflate)
          CheckNrrdTextOrHex(path, in, hex, lineSkip, byteSkip, bytes, typeName, typeSize);
        return;
      }
      const auto words = SplitWords(dataFile);
      if (dataFile.find('%') != std::string::npos)
        CheckPattern(path, words, "the data file");
      else if (!words.empty() && words[0] == "LIST")
        return;
      else
      {
        const std::uint64_t size = DataFileSize(path, dataFile);
        CheckFits(path, needed, size, "the image data in \"" + dataFile.substr(0, 200) + "\"");
        if (deflated)
        {
          CheckDeflated(path, bytes, size, "the image");
          if (data == CompressedData::Inflate)
            CheckGzipStream(path, Sibling(path, dataFile), 0, lineSkip, inflated, byteSkip < 0);
        }
        if ((text || hex) && data == CompressedData::Inflate)
        {
          FileCursor detached(Sibling(path, dataFile));
          CheckNrrdTextOrHex(path, detached, hex, lineSkip, byteSkip, bytes, typeName, typeSize);
        }
      }
    }
  }
}
