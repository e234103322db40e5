#include "mitkFilePreflight.h"

#include "mitkFilePreflightImageHeaders.h"
#include "mitkFilePreflightUtil.h"

#include <zlib.h>

#include <cctype>
#include <cmath>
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

      // The toolkit's gzip reader cleans up badly after a damaged stream: the stream from
      // `start` (after `lineSkip` lines) must inflate to `needed` bytes, its members intact.
      // Where the last of them comes out, the member must either end, with the checksum and
      // length that zlib checks at its end as the reader does, or go on (the reader stops
      // before that end; the check stops one byte on).
      void CheckGzipStream(const std::string& path, const std::string& dataPath, std::uint64_t start,
                           std::int64_t lineSkip, double needed)
      {
        FileCursor in(dataPath);
        if (!in.Skip(start))
          Refuse(path, "the compressed data start past the end of the file");
        for (std::int64_t line = 0; line < lineSkip; ++line)
          for (int c = in.Get(); c != '\n'; c = in.Get())
            if (c < 0)
              Refuse(path, "the file ends inside the lines to skip");
        z_stream stream{};
        if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
          Refuse(path, "the compressed data cannot be inflated");
        std::vector<unsigned char> input(1 << 16);
        std::vector<unsigned char> output(1 << 16);
        double produced = 0;
        int status = Z_OK;
        while (produced <= needed)
        {
          if (stream.avail_in == 0)
          {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), in.Remaining()));
            if (n == 0 || !in.Read(input.data(), n))
              break;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(n);
          }
          const double wanted = std::min(static_cast<double>(output.size()), needed - produced + 1);
          stream.next_out = output.data();
          stream.avail_out = static_cast<uInt>(wanted);
          status = inflate(&stream, Z_NO_FLUSH);
          produced += wanted - static_cast<double>(stream.avail_out);
          if (status == Z_STREAM_END)
          {
            // Another member may follow.
            if (produced >= needed || (stream.avail_in == 0 && in.Remaining() == 0))
              break;
            inflateReset(&stream);
            status = Z_OK;
          }
          else if (status != Z_OK && status != Z_BUF_ERROR)
            break;
        }
        const std::string error = stream.msg ? stream.msg : "zlib error " + std::to_string(status);
        inflateEnd(&stream);
        if (produced < needed)
        {
          std::ostringstream reason;
          reason << "the compressed data are damaged or cut: they give " << Number(produced) << " of the "
                 << Number(needed) << " bytes the header declares";
          Refuse(path, reason.str());
        }
        if (produced == needed && status != Z_STREAM_END)
        {
          if (status != Z_OK && status != Z_BUF_ERROR)
            Refuse(path, "the compressed data are damaged (" + error + ")");
          Refuse(path, "the compressed data are cut: they end before their checksum");
        }
      }
    }

    namespace
    {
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

    void CheckMetaImage(const std::string& path)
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
      // The toolkit takes any name that starts with LIST as a list, before patterns.
      if (header.dataFile.compare(0, 4, "LIST") == 0)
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

      // Reads up to n bytes from the start of a plain or gzip file; returns the count.
      int ReadStart(const std::string& path, unsigned char* out, int n)
      {
        gzFile gz = gzopen(path.c_str(), "rb");
        if (!gz)
          Refuse(path, "the file cannot be opened");
        const int got = gzread(gz, out, static_cast<unsigned>(n));
        gzclose(gz);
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

    void CheckNrrd(const std::string& path, CompressedData data)
    {
      FileCursor in(path);
      const auto [sizes, typeSize, encoding, dataFile, byteSkip, lineSkip] = ReadNrrdHeader(path, in);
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
            CheckGzipStream(path, path, in.Position(), lineSkip, inflated);
        }
        CheckFits(path, needed, in.Remaining(), "the image data");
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
            CheckGzipStream(path, Sibling(path, dataFile), 0, lineSkip, inflated);
        }
      }
    }
  }
}
