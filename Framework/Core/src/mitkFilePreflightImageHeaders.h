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

    // A file name format with one decimal conversion (%d, %Nd or %0Nd, a width of at most
    // `maxWidth`) and "%%" for a percent sign; refuses another one, naming `field`.
    void CheckNumberedFormat(const std::string& path, const std::string& format, const std::string& field,
                             int maxWidth);

    // The names the format gives for the numbers from `first` through `last` by `step` (a
    // format CheckNumberedFormat accepted; a step of the direction from first to last).
    std::vector<std::string> NumberedNames(const std::string& format, std::int64_t first, std::int64_t last,
                                           std::int64_t step);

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

    // Where the NRRD data are: after the header, in one named file, in the files a LIST after
    // the header names, or in numbered files.
    enum class NrrdDataForm
    {
      Attached,
      Single,
      List,
      Numbered
    };

    struct NrrdHeader
    {
      std::vector<std::int64_t> sizes;
      int typeSize = 0;
      std::string typeName; // lower case
      std::string encoding; // the toolkit's name: "raw", "ascii", "hex", "gzip" or "bzip2"
      std::int64_t lineSkip = 0;
      std::int64_t byteSkip = 0;
      NrrdDataForm form = NrrdDataForm::Attached;
      std::vector<std::string> names; // Single: the name; List: the names in order
      std::string format;             // Numbered: the file name format, and its range
      std::int64_t first = 0;
      std::int64_t last = 0;
      std::int64_t step = 1;
      std::int64_t fileDimension = 0; // List and Numbered: the dimension of each file's piece
      std::uint64_t headerEnd = 0;    // Attached: where the data start
      // Values the toolkit's reader fails on, leaking, in ways its own tables tell
      // (CheckNrrdFieldValues): as written, empty when not given.
      std::string kinds;
      std::string labels;
      std::string units;
      std::string space;
      std::string spaceUnits;
      std::int64_t spaceDimension = 0;
    };

    // The NRRD header as the toolkit reads it: lines end at a line feed, a carriage return or
    // both, fields are named before the first ": " in any case, a field may not come twice, a
    // field of each axis comes after the dimension, and a LIST of data files runs to the end
    // of the file. A last line without its end is read as the toolkit reads it: dropped or
    // cut, which only a field the image does not take may be. Refuses a header the toolkit
    // refuses (or would read differently than stated here) with the reason.
    NrrdHeader ReadNrrdHeader(const std::string& path);

    // Refuses field values the toolkit's reader fails on and leaks: a kind of axis whose size
    // differs from the axis's, a quoted label or unit without its closing quote, and more
    // space units than the space has axes. Checked with the toolkit's own tables of kinds and
    // spaces.
    void CheckNrrdFieldValues(const std::string& path, const NrrdHeader& header);

    // A NRRD line as the toolkit reads it: ends at "\n", "\r" or "\r\n"; false at the end of the
    // file, also when a line without its end was read. Lines longer than `maxLength` are cut.
    bool ReadNrrdLine(FileCursor& in, std::string& line, std::size_t maxLength, bool* cut = nullptr);
  }
}
