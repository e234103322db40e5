#pragma once

// Compressed data as the toolkits inflate them, for the image checks.

#include "mitkFilePreflightUtil.h"

namespace mitk
{
  namespace FilePreflight
  {
    // Refuses `needed` bytes of `what` that do not fit in the `available` ones.
    void CheckFits(const std::string& path, double needed, std::uint64_t available, const std::string& what);

    // Refuses `needed` bytes declared for `compressed` bytes, more than zlib can expand them to.
    void CheckDeflated(const std::string& path, double needed, std::uint64_t compressed, const std::string& what);

    // The gzip members from the cursor's position in `dataPath` must inflate to `needed` bytes
    // as the toolkit's NRRD gzip reader reads them (what follows their last member included);
    // with `wholeStream` (a negative byte skip) the reader inflates every member to the end of
    // the file and needs at least `needed` bytes.
    void CheckGzipStream(const std::string& path, const std::string& dataPath, FileCursor& in, double needed,
                         bool wholeStream);

    // The `length` bytes from the cursor's position must inflate (zlib or gzip) to exactly
    // `bytes` bytes and end there, their checksum intact: the toolkit's MetaImage reader fills
    // the image from them whatever zlib says.
    void CheckZlibStream(const std::string& path, FileCursor& in, std::uint64_t length, double bytes);

    // Whether the zlib header at the cursor asks for a preset dictionary: the toolkit's
    // MetaImage reader then never ends. Reads two bytes.
    bool NeedsPresetDictionary(FileCursor& in);
  }
}
