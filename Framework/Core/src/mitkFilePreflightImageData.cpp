#include "mitkFilePreflightImageData.h"

#include "mitkFilePreflight.h"
#include "mitkFilePreflightDataFiles.h"
#include "mitkFilePreflightImageHeaders.h"
#include "mitkFilePreflightInflate.h"

#include <metaImage.h>

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace mitk
{
  namespace FilePreflight
  {
    bool IsNrrdPath(const std::string& path) { return EndsWithNoCase(path, ".nrrd") || EndsWithNoCase(path, ".nhdr"); }

    bool IsMetaImagePath(const std::string& path)
    {
      return EndsWithNoCase(path, ".mha") || EndsWithNoCase(path, ".mhd");
    }

    // --- What a header names ---

    namespace
    {
      std::string FileNameOf(const std::string& path)
      {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
      }

      // The toolkit's NRRD reader opens a name that starts with "/" as it is, "-" as the
      // standard input, one with ":" as second character (a drive) from the working folder, and
      // any other beside the header.
      std::string NrrdDataPath(const std::string& header, const std::string& name)
      {
        if (name == "-")
          Refuse(header, "the data file \"-\" is the standard input");
        if (name.size() > 1 && name[1] == ':')
          Refuse(header, "the data file \"" + name.substr(0, 200) + "\" is not named beside the header");
        if (!name.empty() && name[0] == '/')
          return name;
        const auto slash = header.rfind('/');
        const std::string folder = slash != std::string::npos && slash + 1 < header.size() ? header.substr(0, slash) : ".";
        return folder + "/" + name;
      }

      // How many files the toolkit expects for pieces of `dimension` dimensions.
      void CheckNrrdFileCount(const std::string& path, const NrrdHeader& header, std::size_t count)
      {
        const auto dimension = static_cast<std::int64_t>(header.sizes.size());
        if (count == 0)
          Refuse(path, "the header names no data file");
        if (header.fileDimension < dimension)
        {
          double pieces = 1;
          for (std::int64_t axis = header.fileDimension; axis < dimension; ++axis)
            pieces *= static_cast<double>(header.sizes[static_cast<std::size_t>(axis)]);
          if (pieces != static_cast<double>(count))
            Refuse(path, "the header names " + std::to_string(count) + " data files for " + Number(pieces) +
                           " pieces of " + std::to_string(header.fileDimension) + " dimensions");
          return;
        }
        const std::int64_t last = header.sizes.back();
        if (static_cast<std::int64_t>(count) > last || last % static_cast<std::int64_t>(count) != 0)
          Refuse(path, "the header's " + std::to_string(count) + " data files do not divide the " + std::to_string(last) +
                         " slices of its last axis");
      }

      ImageData DescribeNrrd(const std::string& path)
      {
        const NrrdHeader header = ReadNrrdHeader(path);
        ImageData data;
        data.nrrd = true;
        data.header = path;
        data.typeName = header.typeName;
        data.typeSize = header.typeSize;
        if (header.encoding == "bzip2")
          Refuse(path, "the data are bzip2-compressed, which the toolkit cannot read");
        data.encoding = header.encoding == "raw"     ? DataEncoding::Raw
                        : header.encoding == "ascii" ? DataEncoding::Text
                        : header.encoding == "hex"   ? DataEncoding::Hex
                                                     : DataEncoding::Gzip;
        double bytes = header.typeSize;
        for (std::size_t i = 0; i < header.sizes.size(); ++i)
        {
          if (i >= 3 && static_cast<std::uint64_t>(header.sizes[i]) > MaxTimeSteps)
            Refuse(path, "axis " + std::to_string(i) + " has more than " + std::to_string(MaxTimeSteps) + " samples");
          bytes *= static_cast<double>(header.sizes[i]);
        }
        CheckMemory(path, bytes, "the image");
        data.imageBytes = bytes;
        data.lineSkip = header.lineSkip;
        data.byteSkip = header.byteSkip;
        if (header.byteSkip < 0 && (data.encoding == DataEncoding::Text || data.encoding == DataEncoding::Hex))
          Refuse(path, "a negative byte skip, which the toolkit reads only before raw or gzip data");
        data.headerEnd = header.headerEnd;
        switch (header.form)
        {
          case NrrdDataForm::Attached:
            data.files.push_back({FileNameOf(path), path, true});
            break;
          case NrrdDataForm::Single:
            data.files.push_back({header.names[0], NrrdDataPath(path, header.names[0]), false});
            break;
          case NrrdDataForm::List:
            CheckNrrdFileCount(path, header, header.names.size());
            for (const auto& name : header.names)
            {
              if (name.empty())
                Refuse(path, "an empty line among the LIST of data files, which the toolkit takes for the folder");
              data.files.push_back({name, NrrdDataPath(path, name), false});
            }
            break;
          case NrrdDataForm::Numbered:
          {
            CheckNrrdFileCount(path, header, static_cast<std::size_t>((header.last - header.first) / header.step + 1));
            for (const auto& name : NumberedNames(header.format, header.first, header.last, header.step))
              data.files.push_back({name, NrrdDataPath(path, name), false});
            break;
          }
        }
        data.pieceBytes = bytes / static_cast<double>(data.files.size());
        return data;
      }

      // The toolkit's own MetaImage header reader, which leaves the stream after the header.
      class MetaImageHeader : public MetaImage
      {
      public:
        std::streamoff CompressedDataSize() const { return m_CompressedDataSize; }
      };

      // The words of a LIST or numbered-file ElementDataFile as the toolkit splits them: at
      // spaces, into buffers of 80 characters, counting runs of spaces in a way that makes it
      // read a word it never wrote after three in a row.
      std::vector<std::string> MetaWords(const std::string& path, const std::string& value)
      {
        std::size_t p = 0;
        while (p < value.size() && value[p] == ' ')
          ++p;
        std::size_t count = 1; // the value never ends with a space: the toolkit strips them
        bool space = false;
        for (std::size_t i = p; i < value.size(); ++i)
        {
          if (value[i] == ' ' && !space)
          {
            ++count;
            space = true;
          }
          else
            space = false;
        }
        std::vector<std::string> words;
        while (words.size() < count)
        {
          while (p < value.size() && value[p] == ' ')
            ++p;
          if (p == value.size())
            Refuse(path, "ElementDataFile holds three spaces in a row, which the toolkit miscounts");
          const std::size_t end = std::min(value.find(' ', p), value.size());
          if (end - p >= 80)
            Refuse(path, "ElementDataFile holds a word longer than the toolkit's 79 characters");
          words.push_back(value.substr(p, end - p));
          p = end;
        }
        return words;
      }

      // A number of an ElementDataFile word, as the toolkit takes it: atof, then int (cut
      // toward zero; a value past int is undefined).
      std::int64_t MetaNumber(const std::string& path, const std::string& word)
      {
        const double number = std::atof(word.c_str());
        if (!(number > static_cast<double>(std::numeric_limits<int>::min()) - 1 &&
              number < static_cast<double>(std::numeric_limits<int>::max()) + 1))
          Refuse(path, "ElementDataFile holds the number \"" + word + "\", outside the toolkit's int range");
        return static_cast<std::int64_t>(number);
      }

      // Where the toolkit's MetaImage reader opens a data file: a name that starts with "/" as
      // it stands, any other after the header's folder (all that precedes its last "/" or "\\").
      // A name that starts with "~" it also takes as it stands, from the working folder.
      struct MetaNames
      {
        std::string header;
        std::string folder;
        bool used = false;

        std::string Path(const std::string& name) const
        {
          if (!name.empty() && name[0] == '~')
            Refuse(header, "the data file \"" + name.substr(0, 200) +
                             "\" starts with \"~\": the toolkit reads it from the working folder, not beside the header");
          return used && (name.empty() || name[0] != '/') ? folder + name : name;
        }
      };

      // "LIST [dimension]": one slice file a line after the header, each holding a piece of
      // that dimension, read with the toolkit's own loop: a line counts once it ends, trailing
      // blanks and unprintable characters are cut (never the first character).
      void DescribeMetaList(const std::string& path, const std::vector<std::string>& words, std::ifstream& stream,
                            const MetaNames& names, const std::vector<std::int64_t>& size, ImageData& data)
      {
        const auto dims = static_cast<std::int64_t>(size.size());
        std::int64_t dimension = dims - 1;
        if (words.size() > 1)
        {
          dimension = MetaNumber(path, words[1]);
          if (dimension < 0)
            Refuse(path, "invalid slice dimension \"" + words[1].substr(0, 40) + "\" in ElementDataFile LIST");
          if (dimension == 0 || dimension > dims)
            dimension = dims - 1;
          // The toolkit's count of voxels a slice of all dimensions holds is never set: it
          // reads none.
          if (dimension == dims)
            Refuse(path, "ElementDataFile LIST gives slices of all " + std::to_string(dims) +
                           " dimensions, of which the toolkit reads nothing");
        }
        double files = 1;
        for (std::int64_t i = dims; i > dimension; --i)
          files *= static_cast<double>(size[static_cast<std::size_t>(i - 1)]);
        if (files > static_cast<double>(MaxTimeSteps))
          Refuse(path, "ElementDataFile LIST would name more than " + std::to_string(MaxTimeSteps) + " files");
        std::string line;
        while (static_cast<double>(data.files.size()) < files && !stream.eof())
        {
          std::getline(stream, line);
          if (stream.eof())
            break; // the toolkit skips a last line without its end
          if (line.empty())
            Refuse(path, "an empty slice file name in ElementDataFile LIST");
          if (line.size() > 4096)
            Refuse(path, "a slice file name longer than 4096 characters in ElementDataFile LIST");
          std::size_t end = line.size() - 1;
          while (end > 0 && (std::isspace(static_cast<unsigned char>(line[end])) ||
                             !std::isprint(static_cast<unsigned char>(line[end]))))
            --end;
          const std::string name = line.substr(0, end + 1).c_str();
          data.files.push_back({name, names.Path(name), false});
        }
        if (static_cast<double>(data.files.size()) < files)
          Refuse(path, "ElementDataFile LIST names fewer files than the image has slices");
        data.pieceBytes = data.imageBytes / files;
      }

      // The toolkit computes a numbered-file range in int: a step of its arithmetic that would
      // leave int is undefined (in practice it wraps, and the reader opens other files, or more
      // than the image holds).
      std::int64_t ToolkitInt(const std::string& path, std::int64_t value)
      {
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
          Refuse(path, "ElementDataFile's numbered-file range leaves the toolkit's int range (" +
                         std::to_string(value) + ")");
        return value;
      }

      // "pattern [first [last [step]]]", or a pattern holding blanks followed by all three
      // numbers. As the toolkit computes them: from 1 by one through the slice count (the last
      // axis's size), from `first` through as many, or through `last` by the step that reaches
      // it in as many (cut toward zero); a step given wins. It lowers `last` to give at most one
      // file a slice and opens the numbers from `first` by `step` while they do not pass `last`.
      void DescribeMetaNumbered(const std::string& path, const std::vector<std::string>& words, const MetaNames& names,
                                const std::vector<std::int64_t>& size, ImageData& data)
      {
        const std::int64_t slices = size.back();
        if (static_cast<std::uint64_t>(slices) > MaxTimeSteps)
          Refuse(path, "ElementDataFile's numbered files would be more than " + std::to_string(MaxTimeSteps) +
                         " (one a slice, " + std::to_string(slices) + " slices)");
        const std::size_t count = words.size();
        std::string format = words[0];
        std::int64_t first = 1;
        std::int64_t last = slices;
        std::int64_t step = 1;
        // From five words on, what the toolkit computes from the second to fourth on the way is
        // thrown away: they are words of the pattern.
        if (count >= 2 && count < 5)
        {
          first = MetaNumber(path, words[1]);
          last = ToolkitInt(path, first + slices - 1);
        }
        if (count >= 3 && count < 5)
        {
          last = MetaNumber(path, words[2]);
          step = ToolkitInt(path, last - first) / slices;
        }
        if (count == 4)
          step = MetaNumber(path, words[3]);
        if (count >= 5)
        {
          // The words before the last three are the pattern, joined by one blank, in the
          // toolkit's buffer of 80 characters.
          step = MetaNumber(path, words[count - 1]);
          last = MetaNumber(path, words[count - 2]);
          first = MetaNumber(path, words[count - 3]);
          for (std::size_t i = 1; i + 3 < count; ++i)
            format += " " + words[i];
          if (format.size() >= 80)
            Refuse(path, "ElementDataFile's pattern is longer than the toolkit's 79 characters");
        }
        CheckNumberedFormat(path, format, "ElementDataFile", 99);
        // A step of 0 divides by zero; from a negative one the toolkit opens no file, or counts
        // down through the whole int range.
        if (step <= 0)
          Refuse(path, "ElementDataFile's numbered-file range gives a step of " + std::to_string(step) + " for " +
                         std::to_string(slices) + " slices");
        if (ToolkitInt(path, 1 + ToolkitInt(path, last - first) / step) > slices)
          last = ToolkitInt(path, (slices - 1) * step + first);
        const std::int64_t files = last < first ? 0 : (last - first) / step + 1;
        if (files != slices)
          Refuse(path, "ElementDataFile's numbered files give " + std::to_string(files) + " of the " +
                         std::to_string(slices) + " slices");
        // The number after the last must stay in int, or it wraps and the toolkit goes on.
        ToolkitInt(path, first + files * step);
        for (const auto& name : NumberedNames(format, first, first + (files - 1) * step, step))
          data.files.push_back({name, names.Path(name), false});
        data.pieceBytes = data.imageBytes / static_cast<double>(slices);
      }

      ImageData DescribeMetaImage(const std::string& path)
      {
        // Our own reading first keeps the toolkit's reader inside its fixed buffers.
        MetaHeader checked;
        {
          FileCursor in(path);
          checked = ReadMetaHeader(path, in);
        }
        if (checked.dims == 0 || checked.size.size() != static_cast<std::size_t>(checked.dims))
          Refuse(path, "the header has no NDims or DimSize");
        if (checked.elementSize == 0)
          Refuse(path, "the header has no ElementType");
        if (checked.dims >= 4 && static_cast<std::uint64_t>(checked.size[3]) > MaxTimeSteps)
          Refuse(path, "more than " + std::to_string(MaxTimeSteps) + " time steps");

        MetaImageHeader meta;
        std::ifstream stream(path, std::ios::in | std::ios::binary);
        if (!stream.is_open() || !meta.ReadStream(0, &stream, false))
          Refuse(path, "the toolkit cannot read the header");
        int elementSize = 0;
        MET_SizeOfType(meta.ElementType(), &elementSize);
        bool same = meta.NDims() == checked.dims && elementSize == checked.elementSize &&
                    meta.ElementNumberOfChannels() == checked.channels;
        for (std::int64_t i = 0; same && i < checked.dims; ++i)
          same = meta.DimSize(static_cast<int>(i)) == checked.size[static_cast<std::size_t>(i)];
        if (!same)
          Refuse(path, "the toolkit reads the image's size or type otherwise than the header writes it");

        ImageData data;
        data.header = path;
        data.typeSize = elementSize;
        double bytes = static_cast<double>(checked.channels) * elementSize;
        for (auto size : checked.size)
          bytes *= static_cast<double>(size);
        CheckMemory(path, bytes, "the image");
        data.imageBytes = bytes;
        data.pieceBytes = bytes;
        data.headerSize = meta.HeaderSize();
        if (data.headerSize < -1)
          Refuse(path, "invalid HeaderSize " + std::to_string(data.headerSize));
        data.compressedSize = meta.CompressedDataSize();
        if (data.compressedSize < 0)
          Refuse(path, "invalid CompressedDataSize " + std::to_string(data.compressedSize));
        if (!meta.BinaryData())
        {
          // The toolkit reads one number a voxel, not one a channel.
          if (checked.channels > 1)
            Refuse(path, "text data of " + std::to_string(checked.channels) + " channels, of which the toolkit reads only the first voxels");
          data.encoding = DataEncoding::MetaText;
        }
        else
          data.encoding = meta.CompressedData() ? DataEncoding::MetaZlib : DataEncoding::Raw;
        const std::streamoff end = stream.good() ? static_cast<std::streamoff>(stream.tellg()) : -1;
        data.headerEnd = end >= 0 ? static_cast<std::uint64_t>(end) : FileSize(path);

        const std::string value = meta.ElementDataFileName();
        MetaNames names;
        names.header = path;
        const auto slash = path.find_last_of("/\\");
        names.used = slash != std::string::npos;
        names.folder = names.used ? path.substr(0, slash + 1) : std::string();
        if (value.empty())
          Refuse(path, "ElementDataFile is empty");
        if (value == "LOCAL" || value == "Local" || value == "local")
          data.files.push_back({FileNameOf(path), path, true});
        else if (value.compare(0, 4, "LIST") == 0)
          DescribeMetaList(path, MetaWords(path, value), stream, names, checked.size, data);
        else if (value.find('%') != std::string::npos)
          DescribeMetaNumbered(path, MetaWords(path, value), names, checked.size, data);
        else
        {
          data.files.push_back({value, names.Path(value), false});
          data.compressedFallback = true;
        }
        return data;
      }
    }

    ImageData DescribeImageData(const std::string& path)
    {
      if (IsNrrdPath(path))
        return DescribeNrrd(path);
      if (IsMetaImagePath(path))
        return DescribeMetaImage(path);
      Refuse(path, "not a NRRD or MetaImage header");
    }

    std::vector<std::string> DetachedDataFiles(const std::string& path)
    {
      if (!IsNrrdPath(path) && !IsMetaImagePath(path))
        return {};
      const ImageData data = DescribeImageData(path);
      std::vector<std::string> names;
      for (const auto& file : data.files)
      {
        if (file.header)
          continue;
        names.push_back(file.name);
        if (data.compressedFallback)
        {
          names.push_back(file.name + ".gz");
          names.push_back(file.name + ".Z");
        }
      }
      return names;
    }

    // --- Where the toolkit reads each file ---

    namespace
    {
      // The reason of a refusal met in a data file other than the header, naming the file.
      template <typename Check>
      void InDataFile(const ImageData& data, const DataFile& file, Check check)
      {
        if (file.header)
        {
          check();
          return;
        }
        try
        {
          check();
        }
        catch (const Exception& e)
        {
          const std::string prefix = "Could not read \"" + data.header + "\": ";
          std::string reason = e.what();
          const auto at = reason.find(prefix);
          reason = at == std::string::npos ? reason : reason.substr(at + prefix.size());
          Refuse(data.header, "in the data file \"" + file.name.substr(0, 200) + "\", " + reason);
        }
      }

      // The file the toolkit opens for a data file: a MetaImage reader reads a single named
      // file that does not exist from the name with ".gz" or ".Z" added, as compressed data.
      std::string ToolkitDataPath(const ImageData& data, const DataFile& file, DataEncoding& encoding)
      {
        encoding = data.encoding;
        std::error_code error;
        if (data.compressedFallback && !std::filesystem::exists(file.path, error))
          for (const char* suffix : {".gz", ".Z"})
            if (std::filesystem::exists(file.path + suffix, error))
            {
              encoding = DataEncoding::MetaZlib;
              return file.path + suffix;
            }
        return file.path;
      }

      void CheckDataFileExists(const ImageData& data, const DataFile& file)
      {
        DataEncoding encoding;
        std::error_code error;
        if (!std::filesystem::is_regular_file(ToolkitDataPath(data, file, encoding), error))
          Refuse(data.header, "the data file \"" + file.name.substr(0, 200) + "\" does not exist or is not a regular file");
      }

      // Skips `count` lines as the toolkit's line skip does: each ends at "\n", "\r" or "\r\n".
      void SkipNrrdLines(const std::string& path, FileCursor& in, std::int64_t count)
      {
        std::string line;
        for (std::int64_t i = 0; i < count; ++i)
          if (!ReadNrrdLine(in, line, 0))
            Refuse(path, "the file ends inside the lines to skip");
      }

      // Places the cursor where the toolkit starts decoding a NRRD data file: after the header
      // in its own file, the lines to skip and, but for gzip data, the bytes to skip.
      void SeekNrrdData(const ImageData& data, const DataFile& file, FileCursor& in)
      {
        if (file.header)
          in.Skip(data.headerEnd);
        SkipNrrdLines(data.header, in, data.lineSkip);
        if (data.encoding == DataEncoding::Gzip)
          return;
        if (data.byteSkip >= 0)
        {
          if (!in.Skip(static_cast<std::uint64_t>(data.byteSkip)))
            Refuse(data.header, "the byte skip of " + std::to_string(data.byteSkip) + " goes past the end of the file");
          return;
        }
        // -N-1: the data end N bytes before the end of the file.
        const double start = static_cast<double>(in.Size()) - data.pieceBytes - static_cast<double>(-data.byteSkip - 1);
        if (start < 0)
          Refuse(data.header, "the data before the last " + std::to_string(-data.byteSkip - 1) + " bytes need " +
                                Number(data.pieceBytes) + " bytes, the file holds " + std::to_string(in.Size()));
        in.SeekTo(static_cast<std::uint64_t>(start));
      }

    }

    std::uint64_t NrrdDataStart(const ImageData& data, const DataFile& file)
    {
      FileCursor in(file.path);
      SeekNrrdData(data, file, in);
      return in.Position();
    }

    namespace
    {
      // The gzip data the toolkit inflates: the bytes to skip, then the piece; with a negative
      // byte skip every member to the end, at least the piece and the bytes after it.
      double GzipBytesNeeded(const ImageData& data)
      {
        return data.pieceBytes + static_cast<double>(data.byteSkip >= 0 ? data.byteSkip : -data.byteSkip - 1);
      }

      void CheckNrrdLayout(const ImageData& data, const DataFile& file)
      {
        FileCursor in(file.path);
        SeekNrrdData(data, file, in);
        switch (data.encoding)
        {
          case DataEncoding::Raw:
            CheckFits(data.header, data.pieceBytes, in.Remaining(), "the image data");
            break;
          case DataEncoding::Gzip:
            CheckDeflated(data.header, GzipBytesNeeded(data), in.Remaining(), "the image");
            break;
          case DataEncoding::Hex:
            CheckFits(data.header, 2 * data.pieceBytes, in.Remaining(), "the image data");
            break;
          default:
            CheckFits(data.header, 2 * data.pieceBytes / data.typeSize - 1, in.Remaining(), "the image data");
            break;
        }
      }

      // Where and how the toolkit's MetaImage reader reads a data file.
      struct MetaRead
      {
        std::string path;
        DataEncoding encoding = DataEncoding::Raw;
        std::uint64_t start = 0;
        std::uint64_t length = 0; // compressed data
      };

      MetaRead LocateMetaData(const ImageData& data, const DataFile& file)
      {
        MetaRead read;
        read.path = ToolkitDataPath(data, file, read.encoding);
        const std::uint64_t size = FileSize(read.path);
        const auto bytes = static_cast<std::uint64_t>(data.pieceBytes);
        read.start = data.headerSize > 0 ? static_cast<std::uint64_t>(data.headerSize) : file.header ? data.headerEnd : 0;
        if (data.headerSize == -1)
        {
          if (bytes > size)
            Refuse(data.header, "the file is truncated: the data that end the file need " + Number(data.pieceBytes) +
                                  " bytes, the file holds " + std::to_string(size));
          read.start = size - bytes;
        }
        if (read.encoding != DataEncoding::MetaZlib)
          return read;
        if (data.compressedSize == 0)
        {
          // The toolkit then inflates the whole file from its first byte.
          if (file.header)
            Refuse(data.header, "compressed data in the header's file without CompressedDataSize");
          read.start = 0;
          read.length = size;
          return read;
        }
        read.length = static_cast<std::uint64_t>(data.compressedSize);
        CheckFits(data.header, static_cast<double>(read.start) + static_cast<double>(read.length), size,
                  "the compressed data");
        return read;
      }

      void CheckMetaLayout(const ImageData& data, const DataFile& file)
      {
        const MetaRead read = LocateMetaData(data, file);
        const double available = static_cast<double>(FileSize(read.path)) - static_cast<double>(read.start);
        switch (read.encoding)
        {
          case DataEncoding::MetaZlib:
          {
            CheckDeflated(data.header, data.pieceBytes, read.length, "the image");
            FileCursor in(read.path);
            in.Skip(read.start);
            if (NeedsPresetDictionary(in))
              Refuse(data.header, "the compressed data ask for a preset dictionary, which the toolkit's reader waits "
                                  "for without end");
            break;
          }
          case DataEncoding::MetaText:
            CheckFits(data.header, 2 * data.pieceBytes / data.typeSize - 1, static_cast<std::uint64_t>(std::max(available, 0.0)),
                      "the text data");
            break;
          default:
            CheckFits(data.header, data.pieceBytes, static_cast<std::uint64_t>(std::max(available, 0.0)),
                      "the image data");
            break;
        }
      }
    }

    void CheckImageDataBeforeRead(const ImageData& data)
    {
      for (const auto& file : data.files)
        CheckDataFileExists(data, file);
      for (const auto& file : data.files)
        InDataFile(data, file, [&] {
          if (data.nrrd)
            CheckNrrdLayout(data, file);
          else
            CheckMetaLayout(data, file);
        });
    }

    // --- What the toolkit decodes ---

    namespace
    {
      // How the toolkit scans a text value of the type: types smaller than int as an int, the
      // others with their own conversion.
      enum class NrrdScan
      {
        Int,
        Unsigned,
        LongLong,
        UnsignedLongLong,
        Float,
        Double
      };

      NrrdScan NrrdScanOf(const std::string& type, int size)
      {
        const bool isUnsigned = type[0] == 'u';
        if (type == "float")
          return NrrdScan::Float;
        if (type == "double")
          return NrrdScan::Double;
        if (size == 8)
          return isUnsigned ? NrrdScan::UnsignedLongLong : NrrdScan::LongLong;
        return size == 4 && isUnsigned ? NrrdScan::Unsigned : NrrdScan::Int;
      }

      // Whether the toolkit reads the word as a value: scanf's conversion for the type, a
      // floating-point word holding "nan" or "inf" (in any case) taken as such.
      bool ScansAsValue(const char* word, NrrdScan scan)
      {
        union
        {
          int i;
          unsigned u;
          long long ll;
          unsigned long long ull;
          float f;
          double d;
        } value;
        switch (scan)
        {
          case NrrdScan::Int:
            return std::sscanf(word, "%d", &value.i) == 1;
          case NrrdScan::Unsigned:
            return std::sscanf(word, "%u", &value.u) == 1;
          case NrrdScan::LongLong:
            return std::sscanf(word, "%lld", &value.ll) == 1;
          case NrrdScan::UnsignedLongLong:
            return std::sscanf(word, "%llu", &value.ull) == 1;
          case NrrdScan::Float:
          case NrrdScan::Double:
          {
            const std::string lower = Lower(word);
            if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos)
              return true;
            return scan == NrrdScan::Float ? std::sscanf(word, "%f", &value.f) == 1
                                           : std::sscanf(word, "%lf", &value.d) == 1;
          }
        }
        return false;
      }

      // The C locale for as long as it lives, in this thread (the toolkit reads in it).
      class CLocale
      {
      public:
        CLocale() : m_Locale(newlocale(LC_ALL_MASK, "C", nullptr)), m_Previous(m_Locale ? uselocale(m_Locale) : nullptr)
        {
        }
        ~CLocale()
        {
          if (!m_Locale)
            return;
          uselocale(m_Previous);
          freelocale(m_Locale);
        }
        CLocale(const CLocale&) = delete;
        CLocale& operator=(const CLocale&) = delete;

      private:
        locale_t m_Locale;
        locale_t m_Previous;
      };

      // Text data as the toolkit reads them: words split at the C locale's white space, into
      // a buffer of 1024 characters (a longer word overflows it); a lone "," is skipped, commas
      // before a value are dropped, and each of the `values` values must scan.
      void CheckNrrdText(const std::string& path, FileCursor& in, double values, NrrdScan scan)
      {
        constexpr std::size_t MaxWord = 1024;
        const auto isSpace = [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        const CLocale locale;
        std::string word;
        double read = 0;
        while (read < values)
        {
          int c = in.Get();
          while (isSpace(c))
            c = in.Get();
          word.clear();
          for (; c >= 0 && !isSpace(c); c = in.Get())
          {
            if (word.size() == MaxWord)
              Refuse(path, "value " + Number(read + 1) + " of the text data is longer than " +
                             std::to_string(MaxWord) + " characters");
            word.push_back(static_cast<char>(c));
          }
          if (word.empty())
            Refuse(path, "the text data end after " + Number(read) + " of the " + Number(values) +
                           " values the header declares");
          if (word == ",")
            continue;
          const char* value = word.c_str() + std::strspn(word.c_str(), ",");
          if (!ScansAsValue(value, scan))
            Refuse(path, "value " + Number(read + 1) + " of the text data, \"" + word.substr(0, 40) +
                           "\", is not a number");
          ++read;
        }
      }

      // Hex data as the toolkit reads them: a byte's lower seven bits name a hex digit or
      // white space (skipped); anything else ends the data.
      void CheckNrrdHex(const std::string& path, FileCursor& in, double bytes)
      {
        const double digits = 2 * bytes;
        double read = 0;
        while (read < digits)
        {
          const int c = in.Get();
          if (c < 0)
            Refuse(path, "the hex data end after " + Number(read) + " of the " + Number(digits) +
                           " digits the header declares");
          const int low = c & 0x7f;
          if (std::isxdigit(low))
            ++read;
          else if (low != ' ' && (low < '\t' || low > '\r'))
            Refuse(path, "digit " + Number(read + 1) + " of the hex data is not a hex digit (byte " +
                           std::to_string(c) + ")");
        }
      }

      void CheckNrrdContent(const ImageData& data, const DataFile& file)
      {
        FileCursor in(file.path);
        SeekNrrdData(data, file, in);
        switch (data.encoding)
        {
          case DataEncoding::Gzip:
            CheckGzipStream(data.header, file.path, in, GzipBytesNeeded(data), data.byteSkip < 0);
            break;
          case DataEncoding::Text:
            CheckNrrdText(data.header, in, data.pieceBytes / data.typeSize, NrrdScanOf(data.typeName, data.typeSize));
            break;
          case DataEncoding::Hex:
            CheckNrrdHex(data.header, in, data.pieceBytes);
            break;
          default:
            break;
        }
      }

      // MetaImage text as the toolkit reads it: a number by the C++ stream, then one character
      // skipped, for each voxel.
      void CheckMetaText(const std::string& path, const MetaRead& read, double values)
      {
        std::ifstream in(read.path, std::ios::in | std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read.start));
        double value = 0;
        for (double i = 0; i < values; ++i)
        {
          in >> value;
          if (in.fail())
            Refuse(path, in.eof() ? "the text data end after " + Number(i) + " of the " + Number(values) +
                                      " values the header declares"
                                  : "value " + Number(i + 1) + " of the text data is not a number");
          in.get();
        }
      }

      void CheckMetaContent(const ImageData& data, const DataFile& file)
      {
        const MetaRead read = LocateMetaData(data, file);
        if (read.encoding == DataEncoding::MetaText)
        {
          CheckMetaText(data.header, read, data.pieceBytes / data.typeSize);
          return;
        }
        if (read.encoding != DataEncoding::MetaZlib)
          return;
        FileCursor in(read.path);
        in.Skip(read.start);
        CheckZlibStream(data.header, in, read.length, data.pieceBytes);
      }
    }

    void CheckImageDataContent(const ImageData& data)
    {
      for (const auto& file : data.files)
        InDataFile(data, file, [&] {
          if (data.nrrd)
            CheckNrrdContent(data, file);
          else
            CheckMetaContent(data, file);
        });
    }

    void CheckMetaImage(const std::string& path, CompressedData data)
    {
      const ImageData image = DescribeMetaImage(path);
      CheckImageDataBeforeRead(image);
      if (data == CompressedData::Inflate)
        CheckImageDataContent(image);
    }

    void CheckNrrd(const std::string& path, CompressedData data)
    {
      const ImageData image = DescribeNrrd(path);
      CheckImageDataBeforeRead(image);
      CheckNrrdAgainstToolkit(image);
      if (data == CompressedData::Inflate)
        CheckImageDataContent(image);
    }
  }
}
