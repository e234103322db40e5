/*
 * Checks a NIfTI image before it is read, whether it is a single file or a .hdr/.img pair, plain
 * or gzip-compressed. CheckNifti finds the header and data files with Partner, reads the first
 * bytes through zlib with ReadStart, and decodes them with ReadNiftiHeader. That decoder detects
 * the version and byte order from the header size field. CheckNifti then refuses bad dimension
 * counts, unknown data types, RGB scaling, sizes beyond memory or MaxTimeSteps, bad data offsets
 * and unusable orientations. Finally it compares the bytes the header needs against the data file.
 */
#include "mitkFilePreflight.h"

#include "mitkFilePreflightImageHeaders.h"
#include "mitkFilePreflightInflate.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace mitk
{
  namespace FilePreflight
  {
    // --- NIfTI ---

    namespace
    {
      // Gives the bytes per voxel for a NIfTI datatype code; 0 marks a code that CheckNifti
      // refuses as unsupported.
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
        // gzopen also reads files that are not gzip data, passing their bytes through unchanged,
        // so one path serves both plain and compressed headers.
        gzFile gz = gzopen(path.c_str(), "rb");
        if (!gz)
          Refuse(path, "the file cannot be opened");
        const int got = gzread(gz, out, static_cast<unsigned>(n));
        int code = Z_OK;
        // The zlib error is fetched only after a short read; a full read leaves code at Z_OK.
        const std::string error = got < n ? gzerror(gz, &code) : "";
        gzclose(gz);
        // Z_BUF_ERROR here means the compressed stream ended early.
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
        // Reads fields at byte offsets into the header; with swap set, each value is byte-reversed
        // first.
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
          // Reverses the byte order: the 32-bit value 0x5C010000 becomes 0x0000015C, which is 348.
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
        // Set to 1 or 2 once the header size field has matched; 0 means neither size matched.
        int version = 0;
        // True when the magic is "ni1\0" for version 1 or "ni2\0" for version 2.
        bool pair = false;
        std::int64_t dims[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int type = 0;
        double pixdim[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        // Kept as a double for both versions so that one finiteness and sign check covers them.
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
        // Tries native byte order first, then swapped. The first order whose header size reads 348
        // (version 1) or 540 (version 2) fixes both the version and the swap used for every later
        // field.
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
        // Also refuses when fewer bytes were read than the detected version's header size, so
        // every field below comes from real file bytes.
        if (layout.version == 0 || size < (layout.version == 1 ? 348 : 540))
          Refuse(path, "not a NIfTI header (or the header is truncated)");
        const NiftiFields f(h, swap);
        if (layout.version == 1)
        {
          // Version 1 keeps its magic at byte 344; version 2 keeps it at byte 4 and uses 64-bit
          // dimensions and offsets.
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
          // Version 2 stores vox_offset as a 64-bit integer.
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
        // Passes a slope of 0 or 1 with an intercept of 0. A slope of 2 is refused, while a NaN
        // slope counts as 0 and passes unless the intercept is nonzero.
        if ((slope != 0 && slope != 1) || inter != 0)
          Refuse(path, std::string(layout.type == Rgb24 ? "RGB24" : "RGBA32") +
                         " voxels with an intensity scaling (scl_slope " + Number(layout.sclSlope) + ", scl_inter " +
                         Number(layout.sclInter) + ") are not supported");
      }

      void CheckNiftiOrientation(const std::string& path, const NiftiLayout& layout)
      {
        // Only the first three axes at most are spatial; pixdim is checked for every used axis,
        // with the index capped at 7.
        const std::int64_t spatial = std::min<std::int64_t>(layout.dims[0], 3);
        for (std::int64_t i = 1; i <= layout.dims[0] && i < 8; ++i)
          if (!std::isfinite(layout.pixdim[i]))
            Refuse(path, "the voxel size (pixdim) is not finite");
        // The qform and sform are each checked only when their code is positive.
        if (layout.qformCode > 0)
        {
          for (double value : layout.quatern)
            if (!std::isfinite(value))
              Refuse(path, "the orientation (qform) is not finite");
          if (!std::isfinite(layout.pixdim[0]))
            Refuse(path, "the orientation (qform) is not finite");
          // A zero voxel size along a spatial axis would make the qform matrix singular.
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
          // Only the 3x3 part of the 3x4 srow block is tested; the last column of each row (m[3],
          // m[7], m[11]) is not.
          for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
              if (std::abs(m[4 * row + column]) >= largest)
                Refuse(path, "the orientation (sform) holds values too large for the toolkit's single precision");
          // Determinant of the same 3x3 part, by expansion along its first row.
          const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                             m[2] * (m[4] * m[9] - m[5] * m[8]);
          // Written with !(... > 0) so a NaN determinant is refused along with zero; an infinite
          // one is caught by isfinite.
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
        // Checks the two gzip magic bytes; a file that cannot be opened or holds fewer than two
        // bytes counts as not gzip.
        return ok && magic[0] == 0x1f && magic[1] == 0x8b;
      }

      std::string Replace(const std::string& path, const std::string& from, const std::string& to)
      {
        const std::string base = path.substr(0, path.size() - from.size());
        // Looks at the letter after the dot of the old ending, so "scan.HDR" going from ".hdr" to
        // ".img" gives "scan.IMG".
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
        // The .gz ending is tried first. On a match the plain partner is preferred over its .gz
        // form, and a missing partner is refused.
        for (const std::string& suffix : {from + ".gz", from})
          if (EndsWithNoCase(path, suffix))
          {
            std::error_code error;
            for (const std::string& candidate : {Replace(path, suffix, to), Replace(path, suffix, to + ".gz")})
              if (std::filesystem::is_regular_file(candidate, error))
                return candidate;
            Refuse(path, "the partner file (" + to + ") does not exist");
          }
        // Reached only for paths with neither ending.
        return std::string();
      }
    }

    void CheckNifti(const std::string& path, CompressedData data)
    {
      // Refuses a missing or non-regular input path before any partner is looked up.
      FileSize(path);
      std::string headerPath = path;
      std::string dataPath = path;
      if (EndsWithNoCase(path, ".hdr") || EndsWithNoCase(path, ".hdr.gz"))
        dataPath = Partner(path, ".hdr", ".img");
      else if (EndsWithNoCase(path, ".img") || EndsWithNoCase(path, ".img.gz"))
        headerPath = Partner(path, ".img", ".hdr");
      // Zeroed and sized for the larger version 2 header; ReadNiftiHeader rejects a read too short
      // for the version it finds.
      unsigned char header[540] = {};
      const int got = ReadStart(headerPath, header, sizeof(header));
      // Messages name the path given, even when the header came from the partner file.
      const NiftiLayout layout = ReadNiftiHeader(path, header, got);
      if (layout.dims[0] < 1 || layout.dims[0] > 7)
        Refuse(path, "the number of dimensions " + std::to_string(layout.dims[0]) + " is not between 1 and 7");
      const int typeSize = NiftiTypeSize(layout.type);
      if (typeSize == 0)
        Refuse(path, "unsupported data type " + std::to_string(layout.type));
      CheckNiftiRgbScaling(path, layout);
      // Computed in double so that huge dimensions cannot overflow an integer: 2 bytes for 256 x
      // 256 x 100 voxels gives 13107200.
      double bytes = typeSize;
      for (std::int64_t i = 1; i <= layout.dims[0]; ++i)
      {
        // Every used axis must be at least 1; axes beyond dims[0] are ignored.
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

      // The data must reach floor(vox_offset) plus the voxel bytes, so vox_offset 352 with
      // 13107200 bytes needs 13107552.
      const double needed = std::floor(layout.voxOffset) + bytes;
      CheckMemory(path, needed, "the data");
      // Gzip data go to CheckDeflated with the compressed file's size, and CheckGzipStream runs
      // over the stream only for CompressedData::Inflate; plain data go to CheckFits with the
      // file's size.
      if (IsGzip(dataPath))
      {
        CheckDeflated(path, needed, FileSize(dataPath), "the image");
        if (data == CompressedData::Inflate)
        {
          FileCursor in(dataPath);
          CheckGzipStream(path, dataPath, in, needed, false);
        }
      }
      else
        CheckFits(path, needed, FileSize(dataPath), "the image data");
    }
  }
}
