/*
 * Lists the separate data files that a NRRD or MetaImage header names. The header is read through
 * a FileCursor and its data-file field is split into words. An empty field, or LOCAL for
 * MetaImage, means there are no separate files, and LIST means one name per remaining line of the
 * header file. A field holding '%' is expanded as a numbered pattern, anything else is a single
 * file name, and other file endings yield no files.
 */
#include "mitkFilePreflightDataFiles.h"

#include "mitkFilePreflight.h"
#include "mitkFilePreflightImageHeaders.h"

#include <cctype>
#include <cstdio>

namespace mitk
{
  namespace FilePreflight
  {
    namespace
    {
      // Longest listed name kept; a longer line makes ListedFiles refuse the file.
      constexpr std::size_t MaxListedName = 4096;

      // "name%03d.raw" with the number in place of the conversion (which CheckPattern allowed).
      std::string NumberedName(const std::string& pattern, std::int64_t number)
      {
        const std::size_t percent = pattern.find('%');
        const std::size_t end = pattern.find('d', percent);
        // The width is read from the characters after the one that follows '%': "%03d" gives width
        // 3 and "%d" gives 0. snprintf then zero-pads, so "slice%03d.raw" with 7 becomes
        // "slice007.raw".
        const int width = end > percent + 1 ? std::stoi(pattern.substr(percent + 2, end - percent - 2)) : 0;
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*lld", width, static_cast<long long>(number));
        return pattern.substr(0, percent) + digits + pattern.substr(end + 1);
      }

      // The files of "pattern first last [step]"; without a step, a MetaImage header steps
      // through the range in `slices` (0: by one).
      std::vector<std::string> NumberedFiles(const std::string& path, const std::vector<std::string>& words,
                                             const std::string& field, std::int64_t slices)
      {
        CheckPattern(path, words, field);
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::int64_t step = 1;
        ParseInt(words[1], first);
        ParseInt(words[2], last);
        if (words.size() > 3)
          ParseInt(words[3], step);
        else if (slices > 0)
          step = (last - first) / slices;
        std::vector<std::string> names;
        if (step == 0)
          return names; // the image check refuses the range
        // Counts the numbers from first to last inclusive: first 1, last 9 and step 2 give (9 - 1)
        // / 2 + 1 = 5 names, for 1, 3, 5, 7 and 9.
        const std::int64_t count = (last - first) / step + 1;
        for (std::int64_t i = 0; i < count; ++i)
          names.push_back(NumberedName(words[0], first + i * step));
        return names;
      }

      // The names of a LIST, one a line to the end of the header's file; trailing blanks and
      // unprintable characters are cut, as the toolkit does.
      std::vector<std::string> ListedFiles(const std::string& path, FileCursor& in)
      {
        std::vector<std::string> names;
        std::string line;
        bool cut = false;
        // Continues from wherever the header reader left the cursor, through to the end of the
        // file.
        while (in.Line(line, MaxListedName, &cut))
        {
          if (cut)
            Refuse(path, "a listed data file name longer than " + std::to_string(MaxListedName) + " characters");
          std::size_t end = line.size();
          // Stops at end 1, so the first character stays even when it is blank; end is 0 only for
          // an empty line, which is skipped.
          while (end > 1 && (std::isspace(static_cast<unsigned char>(line[end - 1])) ||
                             !std::isprint(static_cast<unsigned char>(line[end - 1]))))
            --end;
          if (end == 0)
            continue;
          // The count is tested before each push, so at most MaxTimeSteps names are returned.
          if (names.size() >= MaxTimeSteps)
            Refuse(path, "the header lists more than " + std::to_string(MaxTimeSteps) + " data files");
          names.push_back(line.substr(0, end));
        }
        return names;
      }
    }

    std::vector<std::string> DetachedDataFiles(const std::string& path)
    {
      if (EndsWithNoCase(path, ".nrrd") || EndsWithNoCase(path, ".nhdr"))
      {
        FileCursor in(path);
        const NrrdHeader header = ReadNrrdHeader(path, in);
        const auto words = SplitWords(header.dataFile);
        if (words.empty())
          return {};
        // NRRD compares the whole first word with "LIST", while the MetaImage branch below only
        // checks the field's first four characters.
        if (words[0] == "LIST")
          return ListedFiles(path, in);
        if (header.dataFile.find('%') != std::string::npos)
          return NumberedFiles(path, words, "the data file", 0);
        return {header.dataFile};
      }
      if (EndsWithNoCase(path, ".mha") || EndsWithNoCase(path, ".mhd"))
      {
        FileCursor in(path);
        const MetaHeader header = ReadMetaHeader(path, in);
        const auto words = SplitWords(header.dataFile);
        if (words.empty() || words[0] == "LOCAL")
          return {};
        if (header.dataFile.compare(0, 4, "LIST") == 0)
          return ListedFiles(path, in);
        // A MetaImage pattern without a step spreads its range over the last size entry, taken as
        // the slice count; with no sizes the step is one.
        if (header.dataFile.find('%') != std::string::npos)
          return NumberedFiles(path, words, "ElementDataFile", header.size.empty() ? 0 : header.size.back());
        return {header.dataFile};
      }
      return {};
    }
  }
}
