// Kept out of unity builds: the toolkit's NRRD header defines macros for most of its names.
#include "mitkFilePreflightImageData.h"

#include "mitkFilePreflightImageHeaders.h"

#include <NrrdIO.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
