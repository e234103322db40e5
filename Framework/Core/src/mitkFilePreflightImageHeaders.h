#pragma once

// The NRRD and MetaImage header readers of the image checks, with what they share; the
// listing of detached data files reads headers with them too.

#include "mitkFilePreflightUtil.h"

namespace mitk
{
  namespace FilePreflight
  {
    constexpr std::size_t MaxHeaderLine = 255;
    constexpr int MaxHeaderLines = 10000;

    // A number for a message: whole numbers without exponent, others with 17 digits.
    std::string Number(double value);

    // A numbered file pattern ("name%03d.raw first last step"): only %d and %0Nd, a
    // non-zero step and a bounded count.
    void CheckPattern(const std::string& path, const std::vector<std::string>& words, const std::string& field);

    struct MetaHeader
    {
      std::int64_t dims = 0;
      std::vector<std::int64_t> size;
      std::int64_t channels = 1;
      int elementSize = 0;
      std::int64_t headerSize = 0;
      bool compressed = false;
      std::int64_t compressedSize = -1;
      std::string dataFile;
      std::uint64_t dataStart = 0;
    };

    // The MetaImage header up to its ElementDataFile line (refuses one without); `in` is left
    // after that line.
    MetaHeader ReadMetaHeader(const std::string& path, FileCursor& in);

    struct NrrdHeader
    {
      std::vector<std::int64_t> sizes;
      int typeSize = 0;
      std::string typeName; // lower case
      std::string encoding; // lower case
      std::string dataFile; // empty when the data follow the header
      std::int64_t byteSkip = 0;
      std::int64_t lineSkip = 0;
    };

    // The NRRD header from its magic up to the blank line before the data or the "data file"
    // line; `in` is left after that line. Refuses a header without dimension, sizes, type or
    // encoding.
    NrrdHeader ReadNrrdHeader(const std::string& path, FileCursor& in);
  }
}
