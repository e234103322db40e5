#pragma once

// Which bytes the toolkit reads as the data of a NRRD or MetaImage image, derived once from
// the header with the toolkit's own rules: every data file in the order it reads them, where
// it starts in each and how it decodes them. The data checks and the listing of detached
// data files all go by it.

#include <cstdint>
#include <string>
#include <vector>

namespace mitk
{
  namespace FilePreflight
  {
    enum class DataEncoding
    {
      Raw,       // the bytes as they are
      Text,      // NRRD text: words scanned with the type's conversion
      Hex,       // NRRD hex digits
      Gzip,      // NRRD gzip members
      MetaText,  // MetaImage text: numbers read by the C++ stream, one character skipped after each
      MetaZlib   // MetaImage zlib or gzip stream
    };

    struct DataFile
    {
      std::string name;     // as the header names it (the number filled in): for messages and listings
      std::string path;     // what the toolkit opens
      bool header = false;  // the header's own file
    };

    struct ImageData
    {
      bool nrrd = false;         // NRRD, else MetaImage
      std::string header;        // the header's path
      DataEncoding encoding = DataEncoding::Raw;
      std::string typeName;      // NRRD: lower case, for the text scan
      int typeSize = 1;          // bytes per value
      double imageBytes = 0;     // the decoded image
      double pieceBytes = 0;     // decoded bytes each data file gives
      std::vector<DataFile> files;
      // MetaImage: the toolkit reads a single named data file that does not exist from the
      // name with ".gz" or ".Z" added, as compressed data.
      bool compressedFallback = false;
      std::uint64_t headerEnd = 0;  // where the data after the header start in its own file

      // NRRD: lines, then bytes skipped in each file (a negative byte skip -N-1 reads the
      // data N bytes before the file's end; in gzip data the bytes are skipped once inflated).
      std::int64_t lineSkip = 0;
      std::int64_t byteSkip = 0;

      // MetaImage: HeaderSize (> 0: the data start there in each file, -1: they end with the
      // file) and CompressedDataSize (0: the whole file, from its first byte).
      std::int64_t headerSize = 0;
      std::int64_t compressedSize = 0;
    };

    bool IsNrrdPath(const std::string& path);
    bool IsMetaImagePath(const std::string& path);

    // The description of a .nrrd/.nhdr or .mha/.mhd header (by extension), read from the header
    // alone (the data files need not exist yet); refuses a header the toolkit cannot read, or
    // one that names its data in a form the description cannot state, by name.
    ImageData DescribeImageData(const std::string& path);

    // What is quick to check: every data file exists, holds the bytes the toolkit reads from it
    // (as far as their size tells) and starts no stream that would make the toolkit's reader
    // wait without end.
    void CheckImageDataBeforeRead(const ImageData& data);

    // The data themselves, file by file, as the toolkit decodes them: NRRD gzip members and
    // what follows them, text words and hex digits (the toolkit's NRRD reader fails on damaged
    // ones and leaks, or overflows a buffer: check them before it reads); MetaImage compressed
    // streams, which must inflate to exactly their bytes with intact checksums, and text
    // numbers (the toolkit reads damaged ones safely but wrongly: they may be checked beside
    // its read). Takes as long as reading the data.
    void CheckImageDataContent(const ImageData& data);

    // Where the toolkit's NRRD reader starts decoding a data file: after the header in its own
    // file, after the lines to skip and, but in gzip data, after the bytes to skip.
    std::uint64_t NrrdDataStart(const ImageData& data, const DataFile& file);

    // The toolkit's own NRRD header reader must find what the description says (it opens the
    // data files and skips their lines and bytes, reading no data); refuses on any difference.
    void CheckNrrdAgainstToolkit(const ImageData& data);
  }
}
