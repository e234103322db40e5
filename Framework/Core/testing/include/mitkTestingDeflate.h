/*
 * Compresses a string in memory with zlib at level 9, with the window bits choosing raw, zlib or
 * gzip framing, for tests that need compressed input.
 */
#pragma once

#include <zlib.h>

#include <string>

namespace mitk::test
{
  // The bytes deflated in memory: raw (window bits -15), zlib (15) or gzip (31).
  inline std::string Deflate(const std::string& bytes, int windowBits)
  {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case output size, and 32 spare bytes are added so that one
    // Z_FINISH call can end the stream; the string is then cut to total_out.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  }
}
