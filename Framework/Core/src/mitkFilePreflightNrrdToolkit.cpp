// Kept out of unity builds: the toolkit's NRRD header defines macros for most of its names.
#include "mitkFilePreflightImageData.h"

#include "mitkFilePreflightImageHeaders.h"

#include <NrrdIO.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace mitk
{
  namespace FilePreflight
  {
    namespace
    {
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

    void CheckNrrdAgainstToolkit(const ImageData& data)
    {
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
  }
}
