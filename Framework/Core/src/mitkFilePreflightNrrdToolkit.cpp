// Kept out of unity builds: the toolkit's NRRD header defines macros for most of its names.
#include "mitkFilePreflightImageData.h"

#include "mitkFilePreflight.h"
#include "mitkFilePreflightImageHeaders.h"

#include <NrrdIO.h>

// The toolkit exports these, but declares them in private headers.
extern "C"
{
  unsigned int biffCheck(const char* key);
  int _nrrdReadNrrdParseField(NrrdIoState* nio, int useBiff);
  int _nrrdHeaderCheck(Nrrd* nrrd, NrrdIoState* nio, int checkSeen);
  void _nrrdSplitName(char** dirP, char** baseP, const char* name);
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace mitk
{
  namespace FilePreflight
  {
    namespace
    {
      // The toolkit writes each of its messages into a buffer of 1,024 characters and ends the
      // process when one is longer. Beside at most about 100 characters of their own, its
      // messages quote a header line (or what follows the line's field name) or a file's path:
      // where such a text is longer than this, a read the toolkit fails on is refused before it
      // reads, and a file it could fail to create is created before it writes.
      constexpr std::size_t MaxQuotedText = 512;

      // The data file names the toolkit's reader found, in its order.
      std::vector<std::string> ToolkitDataFileNames(NrrdIoState* nio)
      {
        if (nio->dataFNFormat)
          return NumberedNames(nio->dataFNFormat, nio->dataFNMin, nio->dataFNMax, nio->dataFNStep);
        std::vector<std::string> names;
        for (unsigned int i = 0; i < nio->dataFNArr->len; ++i)
          names.emplace_back(nio->dataFN[i]);
        return names;
      }

      // What differs between the toolkit's reading of the header and the description; empty
      // when nothing does.
      std::string Difference(const ImageData& data, const Nrrd* nrrd, NrrdIoState* nio)
      {
        const double bytes = static_cast<double>(nrrdElementNumber(nrrd)) * static_cast<double>(nrrdElementSize(nrrd));
        if (bytes != data.imageBytes)
          return "the image size";
        const NrrdEncoding* encodings[] = {nrrdEncodingRaw, nrrdEncodingAscii, nrrdEncodingHex, nrrdEncodingGzip};
        const DataEncoding ours[] = {DataEncoding::Raw, DataEncoding::Text, DataEncoding::Hex, DataEncoding::Gzip};
        bool sameEncoding = false;
        for (int i = 0; i < 4; ++i)
          sameEncoding |= nio->encoding == encodings[i] && data.encoding == ours[i];
        if (!sameEncoding)
          return "the encoding";
        if (static_cast<std::int64_t>(nio->lineSkip) != data.lineSkip || nio->byteSkip != data.byteSkip)
          return "the lines or bytes to skip";
        const unsigned int count = _nrrdDataFNNumber(nio);
        if (count != data.files.size())
          return "the number of data files";
        if (!data.files[0].header)
        {
          const std::vector<std::string> names = ToolkitDataFileNames(nio);
          for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] != data.files[i].name)
              return "the data file \"" + names[i].substr(0, 200) + "\"";
        }
        const double piece = static_cast<double>(nrrdElementNumber(nrrd) / count) * static_cast<double>(nrrdElementSize(nrrd));
        if (piece != data.pieceBytes)
          return "the size of each data file's piece";
        return std::string();
      }
    }

    namespace
    {
      // The words of a value as the toolkit splits them, at blanks and tabs.
      std::vector<std::string> NrrdWords(const std::string& value)
      {
        std::vector<std::string> words;
        for (std::size_t start = value.find_first_not_of(" \t"); start != std::string::npos;
             start = value.find_first_not_of(" \t", start))
        {
          const std::size_t end = value.find_first_of(" \t", start);
          words.push_back(value.substr(start, end - start));
          start = end;
        }
        return words;
      }

      // The first `count` quoted texts of a value as the toolkit reads them: blanks, a quote,
      // then everything up to the next quote that no backslash escapes. It fails on a text
      // without its closing quote and leaks; with `nothingAfter` it reads one text more, and
      // fails on it (leaking) or leaks where it has no closing quote.
      void CheckQuotedTexts(const std::string& path, const std::string& field, const std::string& value,
                            std::size_t count, bool nothingAfter)
      {
        std::size_t p = 0;
        for (std::size_t i = 0; i <= count; ++i)
        {
          p = value.find_first_not_of(" \t", p);
          // No text: the toolkit refuses the field, or reads no more of it.
          if (p == std::string::npos || value[p] != '"')
            return;
          if (i == count && !nothingAfter)
            return;
          for (++p; p < value.size() && value[p] != '"'; ++p)
            if (value[p] == '\\' && p + 1 < value.size() && value[p + 1] == '"')
              ++p;
          // Past the texts it reads, the toolkit only looks for one more; without its closing
          // quote that leaks too, though the toolkit goes on.
          if (p >= value.size())
            Refuse(path, "the field \"" + field + "\" holds a quoted text without its closing quote");
          if (i == count)
            Refuse(path, "the field \"" + field + "\" holds more quoted texts than its " + std::to_string(count));
          ++p;
        }
      }
    }

    void CheckNrrdFieldValues(const std::string& path, const NrrdHeader& header)
    {
      const std::vector<std::string> kinds = NrrdWords(header.kinds);
      for (std::size_t axis = 0; axis < kinds.size() && axis < header.sizes.size(); ++axis)
      {
        const int kind = airEnumVal(nrrdKind, kinds[axis].c_str());
        const unsigned int size = kind == nrrdKindUnknown ? 0 : nrrdKindSize(kind);
        if (size != 0 && size != header.sizes[axis])
          Refuse(path, "axis " + std::to_string(axis) + " is of the kind \"" + kinds[axis].substr(0, 40) + "\", of " +
                         std::to_string(size) + " samples, but has " + std::to_string(header.sizes[axis]));
      }
      CheckQuotedTexts(path, "labels", header.labels, header.sizes.size(), false);
      CheckQuotedTexts(path, "units", header.units, header.sizes.size(), false);
      const std::size_t spaceDimension =
        header.spaceDimension > 0 ? static_cast<std::size_t>(header.spaceDimension)
                                  : nrrdSpaceDimension(airEnumVal(nrrdSpace, header.space.c_str()));
      if (spaceDimension > 0)
        CheckQuotedTexts(path, "space units", header.spaceUnits, spaceDimension, true);
    }

    namespace
    {
      // Where the toolkit's header reader fails: the field the line names as written (none for
      // a line of no field, or after the last line), the line's length (0 after the last line)
      // and why, as far as its parsers tell. Its messages quote the line, or, once a LIST has
      // read its names into the line's buffer (`overwritten`), whatever that buffer holds.
      struct HeaderFailure
      {
        std::string field;
        std::size_t length = 0;
        bool overwritten = false;
        std::string reason;
      };

      std::string Values(unsigned int count)
      {
        return std::to_string(count) + (count == 1 ? " value" : " values");
      }

      // Why the toolkit fails on the values of a field, in the state it read so far.
      std::string FailureReason(int field, const char* values, const Nrrd* nrrd)
      {
        const unsigned int axes = nrrd->dim;
        switch (field)
        {
          case nrrdField_spacings:
          case nrrdField_thicknesses:
          case nrrdField_axis_mins:
          case nrrdField_axis_maxs:
          {
            if (axes == 0)
              break;
            double parsed[NRRD_DIM_MAX + 1];
            const unsigned int count = airParseStrD(parsed, values, " \t", axes + 1);
            if (count < axes)
              return "holds " + Values(count) + " for " + std::to_string(axes) + " axes";
            if (count > axes)
              return "holds more values than its " + std::to_string(axes) + " axes";
            return "holds a value the toolkit refuses";
          }
          default:
            break;
        }
        return "holds what the toolkit cannot read";
      }

      // The toolkit's own reading of the header, line by line with its reader's functions and
      // checks, but with its messages off (nothing is quoted); the first failure, if any.
      std::optional<HeaderFailure> ReadHeaderQuietly(const std::string& path)
      {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
          return HeaderFailure{std::string(), 0, false, "cannot be opened"};
        const unsigned int messages = biffCheck(NRRD);
        Nrrd* nrrd = nrrdNew();
        NrrdIoState* nio = nrrdIoStateNew();
        _nrrdSplitName(&nio->path, nullptr, path.c_str());
        std::optional<HeaderFailure> failure;
        unsigned int length = 0;
        // The magic line, which the check has read.
        if (_nrrdOneLine(&length, nio, file) != 0)
          failure = HeaderFailure{std::string(), 0, false, "cannot be read"};
        while (!failure)
        {
          nio->pos = 0;
          if (_nrrdOneLine(&length, nio, file) != 0)
          {
            failure = HeaderFailure{std::string(), 0, false, "cannot be read"};
            break;
          }
          if (length <= 1)
            break;
          // The line as written, before a LIST of data files reads its names into it.
          const std::string line = nio->line;
          const int field = _nrrdReadNrrdParseField(nio, AIR_FALSE);
          const bool repeatable = field == nrrdField_comment || field == nrrdField_keyvalue;
          if (field == nrrdField_unknown || (nio->seen[field] && !repeatable) ||
              nrrdFieldInfoParse[field](file, nrrd, nio, AIR_FALSE) != 0)
          {
            const bool overwritten = line != nio->line;
            const std::string values = overwritten ? std::string() : line.substr(nio->pos);
            failure = HeaderFailure{field == nrrdField_unknown ? std::string() : line.substr(0, line.find(": ")),
                                    line.size(), overwritten,
                                    field == nrrdField_unknown ? std::string("names no field")
                                                               : FailureReason(field, values.c_str(), nrrd)};
            break;
          }
          nio->seen[field] = AIR_TRUE;
        }
        if (!failure && ((length == 0 && !nio->dataFNFormat && nio->dataFNArr->len == 0) ||
                         _nrrdHeaderCheck(nrrd, nio, AIR_TRUE) != 0))
          failure = HeaderFailure{std::string(), 0, false, "is incomplete"};
        std::fclose(file);
        nrrdNuke(nrrd);
        nrrdIoStateNix(nio);
        // The checks that always report left their messages.
        if (biffCheck(NRRD) > messages)
          biffDone(NRRD);
        return failure;
      }

      // Refuses a header the toolkit fails on where its messages would end the process.
      void CheckToolkitMessagesFit(const std::string& path)
      {
        const std::optional<HeaderFailure> failure = ReadHeaderQuietly(path);
        if (!failure ||
            (!failure->overwritten && failure->length <= MaxQuotedText && path.size() <= MaxQuotedText))
          return;
        if (failure->length == 0)
          Refuse(path, "the toolkit cannot read the header, which " + failure->reason);
        const std::string line =
          failure->field.empty() ? std::string("a header line") : "the header's \"" + failure->field + "\" line";
        Refuse(path, line + ", " + std::to_string(failure->length) + " characters, " + failure->reason);
      }
    }

    void CheckNrrdAgainstToolkit(const ImageData& data)
    {
      CheckToolkitMessagesFit(data.header);
      Nrrd* nrrd = nrrdNew();
      NrrdIoState* nio = nrrdIoStateNew();
      nrrdIoStateSet(nio, nrrdIoStateSkipData, 1);
      // A single data file stays open where the toolkit starts decoding it.
      nrrdIoStateSet(nio, nrrdIoStateKeepNrrdDataFileOpen, 1);
      std::string difference;
      if (nrrdLoad(nrrd, data.header.c_str(), nio) != 0)
      {
        char* error = biffGetDone(NRRD);
        difference = error ? error : "an error";
        std::free(error);
        const auto end = difference.find_last_not_of(" \n");
        difference = "the toolkit cannot read it: " + difference.substr(0, end == std::string::npos ? 0 : end + 1);
        // Failing, the reader closed the header's file, even where it had kept it as data file.
        if (nio->dataFile && data.files.size() == 1 && data.files[0].header)
          nio->dataFile = nullptr;
      }
      else
      {
        difference = Difference(data, nrrd, nio);
        // A single data file is left where the toolkit starts decoding it.
        if (difference.empty() && nio->dataFile && data.files.size() == 1 &&
            std::ftell(nio->dataFile) != static_cast<long>(NrrdDataStart(data, data.files[0])))
          difference = "where the data start";
        if (!difference.empty())
          difference = "the toolkit reads " + difference + " otherwise than the check";
      }
      if (nio->dataFile && nio->dataFile != stdin)
        std::fclose(nio->dataFile);
      nio->dataFile = nullptr;
      nrrdNuke(nrrd);
      nrrdIoStateNix(nio);
      if (!difference.empty())
        Refuse(data.header, difference);
    }

    namespace
    {
      // The files the toolkit's writer creates for the path, in its order: the header, and
      // beside a detached header (".nhdr") its data file, named as the toolkit names it.
      std::vector<std::string> ToolkitWrittenFiles(const std::string& path, bool compressed)
      {
        std::vector<std::string> files{path};
        if (airEndsWith(path.c_str(), NRRD_EXT_NHDR))
        {
          char* folder = nullptr;
          char* base = nullptr;
          _nrrdSplitName(&folder, &base, path.c_str());
          std::string name = base;
          name.resize(name.size() - std::strlen(NRRD_EXT_NHDR));
          files.push_back(std::string(folder) + "/" + name + "." +
                          (compressed ? nrrdEncodingGzip : nrrdEncodingRaw)->suffix);
          std::free(folder);
          std::free(base);
        }
        return files;
      }
    }

    void PrepareNrrdWrite(const std::string& path, bool compressed)
    {
      std::vector<std::string> made;
      for (const std::string& file : ToolkitWrittenFiles(path, compressed))
      {
        if (file.size() <= MaxQuotedText)
          continue;
        // As the toolkit opens it ("wb"), but never waiting on a pipe.
        int handle = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0)
          made.push_back(file);
        else if (errno == EEXIST)
          handle = open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (handle < 0)
        {
          const int error = errno;
          for (const std::string& ours : made)
            unlink(ours.c_str());
          throw Exception(__FILE__, __LINE__, "Could not write \"" + file + "\": " + std::strerror(error));
        }
        close(handle);
      }
    }
  }
}
