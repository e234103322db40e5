/*
 * Reader for VFF volumes. A text header of key=value; lines is parsed into a VFFHeader and
 * checked, then turned into options for the framework's raw image reader, which reads the pixels
 * from the same file as big-endian data. The header also supplies the spacing and axis flips that
 * DoRead writes into the image geometry. ReadHeader throws boost::bad_lexical_cast on a number it
 * cannot parse, and DoRead turns that into an empty result. CheckHeader returns the first problem
 * as text, or an empty string when there is none.
 */
#include "VFFLoader/OrvekVFFReader.h"

#include "OrvekIOMimeTypes.h"
#include "OrvekRawImageRead.h"

#include <mitkException.h>
#include <mitkIOConstants.h>
#include <mitkImage.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

namespace Orvek
{
  namespace IO
  {
    namespace
    {
      // The blank-separated numbers of a value; blanks at either end give empty tokens,
      // which do not convert.
      std::vector<float> Numbers(const std::string& value)
      {
        std::vector<std::string> tokens;
        // token_compress_on merges runs of blanks into one separator, so "1  2" gives two tokens.
        boost::split(tokens, value, boost::is_any_of(" "), boost::token_compress_on);
        std::vector<float> numbers;
        for (const auto& token : tokens)
          numbers.push_back(boost::lexical_cast<float>(token));
        return numbers;
      }

      // With fewer than three numbers, the remaining entries keep their old values; numbers after
      // the third are ignored.
      void StoreFirstThree(const std::vector<float>& numbers, double (&target)[3])
      {
        for (std::size_t i = 0; i < numbers.size() && i < 3; ++i)
          target[i] = numbers[i];
      }

    }

    VFFReader::VFFReader() : mitk::AbstractFileReader(GetVFFImageMimeType(), GetVFFImageDescription())
    {
      RegisterService();
    }

    VFFReader::VFFReader(const VFFReader& other) : mitk::AbstractFileReader(other) {}
    VFFReader::~VFFReader() = default;
    VFFReader* VFFReader::Clone() const { return new VFFReader(*this); }

    void VFFReader::ParseLine(const std::string& line, std::string& key, std::string& value) const
    {
      // Example: "rank=3;" has '=' at position 4 and length 7, so the key is "rank" and the value
      // is the single character "3"; "x=" gives an empty value. A line with no '=' becomes both
      // the key and the value.
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos)
      {
        key = line;
        value = line;
        return;
      }
      key = line.substr(0, equals);
      // Without the ';' that ends the line.
      value = line.size() >= equals + 2 ? line.substr(equals + 1, line.size() - equals - 2) : std::string();
    }

    VFFReader::VFFHeader VFFReader::ReadHeader(std::istream& stream) const
    {
      VFFHeader header;
      bool hasElementSize = false;
      std::string line;
      // The first line is skipped. Keys are read from the second line onward until a line that is
      // exactly a form feed, the end of the file, or a failed read.
      std::getline(stream, line);  // identifier
      std::getline(stream, line);
      while (!stream.eof() && !stream.fail())
      {
        if (line == "\f")
          break;
        std::string key;
        std::string value;
        ParseLine(line, key, value);
        // Unknown keys are ignored. Each size line appends its values, so repeated size lines
        // accumulate, while origin and spacing overwrite up to three entries. The keys bands,
        // format and reverse_order only warn when their value is unexpected.
        if (key == "rank")
          header.rank = boost::lexical_cast<std::uint32_t>(value);
        else if (key == "type")
          header.type = value;
        else if (key == "size")
          for (float number : Numbers(value))
            header.size.push_back(number);
        else if (key == "origin")
          StoreFirstThree(Numbers(value), header.origin);
        else if (key == "bits")
          header.bits = boost::lexical_cast<std::uint32_t>(value);
        else if (key == "bands")
        {
          if (boost::lexical_cast<std::uint32_t>(value) != 1)
            MITK_WARN << "bands in header is not equal to 1. Loading might fails.";
        }
        else if (key == "format")
        {
          if (value != "slice" && value != "base")
            MITK_WARN << "Key 'format' in header is not equal to 'slice' or 'base' Loading might fails.";
        }
        else if (key == "reverse_order")
        {
          if (value != "no")
            MITK_WARN << "Key 'reverse_order' in header is not equal to 'no'. Loading might fails.";
        }
        else if (key == "spacing")
          StoreFirstThree(Numbers(value), header.spacing);
        else if (key == "elementsize")
        {
          header.elementSize = boost::lexical_cast<float>(value);
          hasElementSize = true;
        }
        std::getline(stream, line);
      }
      // With rank 2 or less, the z spacing is forced to 1 whatever the header said; a missing
      // elementsize counts as 1.
      if (header.rank <= 2)
        header.spacing[2] = 1;
      if (!hasElementSize)
        header.elementSize = 1;
      return header;
    }

    std::string VFFReader::CheckHeader(const VFFHeader& header)
    {
      // Only the first problem is reported: the else-if chain stops at the first failing field,
      // and the loops stop once tellp() shows that text was written.
      std::ostringstream problem;
      if (header.rank == 0)
        problem << "the header has no rank";
      else if (header.bits == 0)
        problem << "the header has no bits";
      else if (header.size.size() < (header.rank >= 4 ? 4u : 2u))
        problem << "the header's size has " << header.size.size() << " values, rank " << header.rank << " needs "
                << (header.rank >= 4 ? 4 : 2);
      else if (!(std::isfinite(header.elementSize) && header.elementSize > 0))
        problem << "the header's element size " << header.elementSize << " is not positive";
      else
      {
        // Rank 4 or more checks four sizes; otherwise three are checked when the header gave
        // three, and two when it did not.
        const std::size_t sizes = header.rank >= 4 ? 4 : header.size.size() >= 3 ? 3 : 2;
        for (std::size_t i = 0; i < sizes && problem.tellp() == 0; ++i)
          if (!IsValidRawSize(header.size[i]))
            problem << "the header's size " << header.size[i] << " is not a valid size";
        for (int i = 0; i < 3 && problem.tellp() == 0; ++i)
        {
          // Spacing is checked after scaling by the element size, just as DoRead applies it; for
          // example, spacing 0.5 with element size 2 checks 1. A spacing of zero in the header
          // gets its own message.
          const double spacing = header.spacing[i] * header.elementSize;
          if (!(std::isfinite(spacing) && spacing > 0))
            problem << (header.spacing[i] == 0 ? "the header has no spacing for axis " : "invalid spacing for axis ")
                    << i;
        }
      }
      return problem.str();
    }

    void VFFReader::SetHeaderOptions(const VFFHeader& header, std::map<std::string, us::Any>& options) const
    {
      SetRawPixelType(static_cast<int>(header.bits), options);
      options[mitk::IOConstants::DIMENSION()] = header.rank;
      options[mitk::IOConstants::SIZE_X()] = static_cast<int>(header.size[0]);
      options[mitk::IOConstants::SIZE_Y()] = static_cast<int>(header.size[1]);
      // When the header gives only two sizes, the depth is 1 slice.
      options[mitk::IOConstants::SIZE_Z()] = header.size.size() >= 3 ? static_cast<int>(header.size[2]) : 1;
      if (header.rank >= 4)
        options[mitk::IOConstants::SIZE_T()] = header.size[3];
      options[mitk::IOConstants::ENDIANNESS()] = mitk::IOConstants::ENDIANNESS_BIG();
    }

    std::vector<itk::SmartPointer<mitk::BaseData>> VFFReader::DoRead()
    {
      // Keeps the "C" locale for the whole read so that header numbers parse with '.' as the
      // decimal separator.
      mitk::LocaleSwitch localeSwitch("C");
      const std::string path = GetInputLocation();
      VFFHeader header;
      {
        // The stream closes at the end of this block, before the raw reader opens the same file.
        std::ifstream stream(path, std::ios::binary);
        try
        {
          header = ReadHeader(stream);
        }
        catch (const boost::bad_lexical_cast&)
        {
          MITK_ERROR << "Error while reading header. A lexical cast failed to read a number.";
          return {};
        }
      }
      const std::string problem = CheckHeader(header);
      if (!problem.empty())
      {
        MITK_ERROR << "Error while reading the header of " << path << ": " << problem;
        return {};
      }

      std::map<std::string, us::Any> options;
      SetHeaderOptions(header, options);

      mitk::Image::Pointer image = ReadRawImage(path, options);
      if (!image || !image->GetGeometry(0))
      {
        MITK_ERROR << "The raw image reader gave no image for " << path;
        return {};
      }

      const double e = header.elementSize;
      const double s1 = header.spacing[0] * e;
      const double s2 = header.spacing[1] * e;
      const double s3 = header.spacing[2] * e;
      mitk::AffineTransform3D::MatrixType matrix;
      matrix.Fill(0);
      // The index-to-world matrix is diagonal. x is negated only for rank 3 or more, y is always
      // negated, and z is s3 for rank 3 or more and 1 otherwise. For example, rank 3 with spacing
      // 1 1 2 and element size 0.5 gives the diagonal -0.5, -0.5, 1.
      matrix[0][0] = header.rank < 3 ? s1 : -s1;
      matrix[1][1] = -s2;
      matrix[2][2] = header.rank >= 3 ? s3 : 1;
      auto transform = mitk::AffineTransform3D::New();
      transform->SetMatrix(matrix);
      mitk::BaseGeometry* geometry = image->GetGeometry(0);
      geometry->SetIndexToWorldTransform(transform);
      mitk::Vector3D spacing;
      spacing[0] = s1;
      spacing[1] = s2;
      spacing[2] = s3;
      // For rank 3 or more, the matrix columns already have the lengths s1, s2 and s3 given here.
      geometry->SetSpacing(spacing);
      return {image.GetPointer()};
    }
  }
}
