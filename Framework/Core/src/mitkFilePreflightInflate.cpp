#include "mitkFilePreflightInflate.h"

#include "mitkFilePreflightImageHeaders.h"

#include <zlib.h>

#include <algorithm>
#include <sstream>

namespace mitk
{
  namespace FilePreflight
  {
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


    namespace
    {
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
      // ends and no more data are needed: fewer than two bytes end the data, two that are not
      // the gzip magic number too (they and the rest would be read as they are); a gzip header
      // starts another member. A header that is cut or damaged is refused: the reader fails on
      // it and leaks.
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

    }

    // The toolkit's gzip reader cleans up badly after a damaged stream: the members must be
    // intact. Where the last byte needed comes out, the member must either end, with the
    // checksum and length that zlib checks at its end as the reader does, and be followed by
    // what the reader accepts there (ReadGzipTail), or go on (the reader stops before that end;
    // the check stops one byte on).
    void CheckGzipStream(const std::string& path, const std::string& dataPath, FileCursor& in, double needed,
                         bool wholeStream)
    {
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
            // Reading to the end, the reader takes any bytes there for data (or fails on a lone
            // first byte of the magic number): read back from the end, they would become voxels,
            // and the image would shift by them.
            const std::uint64_t rest = in.Size() - stream.Position();
            if (wholeStream && tail != GzipTail::Member && rest > 0)
              Refuse(path, "the compressed data are damaged: " + std::to_string(rest) +
                             " bytes that are no gzip member follow them, which the toolkit would read as voxels");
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

    void CheckZlibStream(const std::string& path, FileCursor& in, std::uint64_t length, double bytes)
    {
      Inflation stream(path, in, length, 32 + MAX_WBITS);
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

    bool NeedsPresetDictionary(FileCursor& in)
    {
      const int method = in.Get();
      const int flags = in.Get();
      if (method < 0 || flags < 0 || (method == 0x1f && flags == 0x8b))
        return false;
      // A zlib header: deflate, a window the stream allows, a check that holds, FDICT.
      return (method & 0x0f) == Z_DEFLATED && (method >> 4) <= 7 && (method * 256 + flags) % 31 == 0 &&
             (flags & 0x20) != 0;
    }
  }
}
