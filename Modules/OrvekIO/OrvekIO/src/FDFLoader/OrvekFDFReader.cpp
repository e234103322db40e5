/*
 * Reads FDF images: a text header of lines such as "float roi[] = {25.6,25.6};", followed by
 * pixels that the raw image reader takes. ReadHeader cuts each line into tokens, looks up the
 * second token in Keys and stores the values into the FDFHeader member of the matching type
 * through std::visit and Store. Before any pixels are read, DoRead checks sizes, pixel bits,
 * spacing, origin and orientation through SetHeaderOptions and SpacingOf. It then reads the raw
 * image, and ApplyGeometry gives the first time step the header's orientation, spacing and origin.
 */
#include "FDFLoader/OrvekFDFReader.h"

#include "OrvekIOMimeTypes.h"
#include "OrvekRawImageRead.h"

#include <mitkIOConstants.h>
#include <mitkImage.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>

#include <boost/lexical_cast.hpp>

#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <variant>

namespace Orvek
{
  namespace IO
  {
    namespace
    {
      using Header = FDFReader::FDFHeader;
      using Field = std::variant<float Header::*, int Header::*, std::string Header::*, std::vector<float> Header::*,
                                 std::vector<std::string> Header::*>;

      struct Key
      {
        const char* name;
        Field field;
      };

      // Names must match the second token exactly, stars and brackets included, and case counts:
      // "TE" and "te" fill different members. A key given twice overwrites a scalar but appends to
      // a list.
      const Key Keys[] = {
        {"rank", &Header::rank},
        {"*spatial_rank", &Header::spatialRank},
        {"*storage", &Header::storage},
        {"bits", &Header::bits},
        {"*type", &Header::type},
        {"matrix[]", &Header::matrix},
        {"*abscissa[]", &Header::abscissa},
        {"*ordinate[]", &Header::ordinate},
        {"span[]", &Header::span},
        {"origin[]", &Header::origin},
        {"*nucleus[]", &Header::nucleus},
        {"nucfreq[]", &Header::nucfreq},
        {"location[]", &Header::location},
        {"roi[]", &Header::roi},
        {"gap", &Header::gap},
        {"*file", &Header::file},
        {"slice_no", &Header::sliceNo},
        {"slices", &Header::slices},
        {"echo_no", &Header::echoNo},
        {"echoes", &Header::echoes},
        {"TE", &Header::TE},
        {"te", &Header::te},
        {"TR", &Header::TR},
        {"tr", &Header::tr},
        {"ro_size", &Header::roSize},
        {"pe_size", &Header::peSize},
        {"*sequence", &Header::sequence},
        {"*studyid", &Header::studyid},
        {"*position1", &Header::position1},
        {"*position2", &Header::position2},
        {"TI", &Header::TI},
        {"ti", &Header::ti},
        {"array_index", &Header::arrayIndex},
        {"array_dim", &Header::arrayDim},
        {"image", &Header::image},
        {"display_order", &Header::displayOrder},
        {"bigendian", &Header::bigendian},
        {"imagescale", &Header::imagescale},
        {"psi", &Header::psi},
        {"phi", &Header::phi},
        {"theta", &Header::theta},
        {"dro", &Header::dro},
        {"dpe", &Header::dpe},
        {"dsl", &Header::dsl},
        {"bvalue", &Header::bvalue},
        {"orientation[]", &Header::orientation},
        {"checksum", &Header::checksum},
      };

      // Linear search; nullptr for a name that is not in Keys.
      const Field* FindKey(std::string_view name)
      {
        for (const auto& key : Keys)
          if (name == key.name)
            return &key.field;
        return nullptr;
      }

      // The whole token must convert: "2.5" as an int, or an empty token, throws
      // boost::bad_lexical_cast.
      template <typename T>
      T Convert(std::string_view token)
      {
        return boost::lexical_cast<T>(token.data(), token.size());
      }

      // Cuts the line at commas, braces, ';' and blanks; a run of separators counts as one, and
      // a separator at either end gives an empty first or last token. Reuses the vector.
      void Tokenize(std::string_view line, std::vector<std::string_view>& tokens)
      {
        // For "float roi[] = {25.6,25.6};" the tokens are "float", "roi[]", "=", "25.6", "25.6"
        // and a final empty one. A line starting with a blank gets an empty first token, which
        // moves the key away from position 1, so the line is skipped.
        auto separator = [](char c) { return c == ',' || c == '{' || c == '}' || c == ';' || c == ' '; };
        tokens.clear();
        std::size_t start = 0;
        std::size_t i = 0;
        while (i < line.size())
        {
          if (!separator(line[i]))
          {
            ++i;
            continue;
          }
          tokens.push_back(line.substr(start, i - start));
          while (i < line.size() && separator(line[i]))
            ++i;
          start = i;
        }
        // The rest of the line is always pushed, so even an empty line gives one token.
        tokens.push_back(line.substr(start));
      }

      // Stores the value tokens of one line in the field.
      struct Store
      {
        // Used only for lines with at least four tokens, so tokens[3] is the first value.
        Header& header;
        const std::vector<std::string_view>& tokens;

        void operator()(float Header::*field) const { header.*field = Convert<float>(tokens[3]); }
        void operator()(int Header::*field) const { header.*field = Convert<int>(tokens[3]); }
        // The token is kept as it is, quotes included, and a value with blanks keeps only its
        // first word.
        void operator()(std::string Header::*field) const { header.*field = std::string(tokens[3]); }
        template <typename T>
        void operator()(std::vector<T> Header::*field) const
        {
          // The last token is left out because it is the empty text after the closing ';'.
          FDFReader::LexicalPush(tokens.begin() + 3, tokens.end() - 1, header.*field);
        }
      };

      // Throws naming the key when its list has fewer values than needed.
      void RequireValues(const char* key, const std::vector<float>& values, std::size_t count)
      {
        if (values.size() < count)
          mitkThrow() << "the header key \"" << key << "\" needs " << count << " values, it has " << values.size();
      }

      // Throws naming the key when one of its values is infinite or NaN.
      void RequireFinite(const char* key, const std::vector<float>& values)
      {
        for (float value : values)
          if (!std::isfinite(value))
            mitkThrow() << "the header key \"" << key << "\" holds the value " << value;
      }

      // x and y: roi / matrix x 10; z likewise with three sizes, else the third roi value x 10,
      // else 1. Throws naming the keys when the header cannot give a positive spacing.
      mitk::Vector3D SpacingOf(const Header& header)
      {
        // Example: roi {25.6, 25.6} with matrix {256, 256} gives 1 along x and y, and 1 along z
        // when there is no third value.
        const auto& roi = header.roi;
        const auto& size = header.matrix;
        RequireValues("matrix[]", size, 2);
        RequireValues("roi[]", roi, size.size() >= 3 ? 3 : 2);
        mitk::Vector3D spacing;
        spacing[0] = roi[0] / size[0] * 10.0f;
        spacing[1] = roi[1] / size[1] * 10.0f;
        if (size.size() >= 3)
          spacing[2] = roi[2] / size[2] * 10.0f;
        else if (roi.size() >= 3)
          spacing[2] = roi[2] * 10.0f;
        else
          spacing[2] = 1;
        // A zero or negative roi or size fails here, as does a zero size that makes the quotient
        // infinite or NaN; the negated test also catches NaN.
        for (unsigned int i = 0; i < 3; ++i)
          if (!(std::isfinite(spacing[i]) && spacing[i] > 0))
            mitkThrow() << "the header keys \"roi[]\" and \"matrix[]\" give the invalid spacing " << spacing[i]
                        << " along axis " << i;
        return spacing;
      }

      void ApplyGeometry(const Header& header, mitk::BaseGeometry* geometry)
      {
        // Consecutive triples of orientation become the matrix columns. The matrix is set before
        // spacing and origin because, set after them, it would replace both.
        if (header.orientation.size() == 9)
        {
          vtkNew<vtkMatrix4x4> matrix;
          for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
              matrix->SetElement(row, column, header.orientation[3 * column + row]);
          geometry->SetIndexToWorldTransformByVtkMatrix(matrix);
        }

        geometry->SetSpacing(SpacingOf(header));

        // The origin stays in the header's units.
        mitk::Point3D origin;
        origin[0] = header.origin[0];
        origin[1] = header.origin[1];
        // A missing z gives 0; DoRead has already checked that there are at least two values.
        origin[2] = header.origin.size() > 2 ? header.origin[2] : 0;
        geometry->SetOrigin(origin);
      }
    }

    FDFReader::InvalidGeometry::~InvalidGeometry() noexcept = default;

    FDFReader::FDFReader() : mitk::AbstractFileReader(GetFDFImageMimeType(), GetFDFImageDescription())
    {
      RegisterService();
    }

    FDFReader::FDFReader(const FDFReader& other) : mitk::AbstractFileReader(other) {}
    FDFReader::~FDFReader() = default;
    FDFReader* FDFReader::Clone() const { return new FDFReader(*this); }

    // Appends to what the list already holds; a token that does not convert throws, and the values
    // before it stay in the list.
    void FDFReader::LexicalPush(TokenIterator first, TokenIterator last, std::vector<float>& list)
    {
      for (; first < last; ++first)
        list.push_back(Convert<float>(*first));
    }

    void FDFReader::LexicalPush(TokenIterator first, TokenIterator last, std::vector<std::string>& list)
    {
      for (; first < last; ++first)
        list.emplace_back(*first);
    }

    FDFReader::FDFHeader FDFReader::ReadHeader(std::istream& stream)
    {
      FDFHeader header;
      std::string line;
      std::vector<std::string_view> tokens;
      // Reads every line up to the end of the stream; lines without a known key and a value are
      // skipped.
      while (std::getline(stream, line))
      {
        if (line.empty())
          continue;
        Tokenize(line, tokens);
        if (tokens.size() < 4)
          continue;
        const Field* field = FindKey(tokens[1]);
        if (!field)
          continue;
        // A value that does not convert is logged and the rest of the header is still read. The
        // member keeps what it had; a list also keeps whatever was appended before the bad token.
        try
        {
          std::visit(Store{header, tokens}, *field);
        }
        catch (const boost::bad_lexical_cast&)
        {
          MITK_ERROR << "Error while reading header. A lexical cast failed to read a number.";
        }
      }
      return header;
    }

    void FDFReader::SetHeaderOptions(const FDFHeader& header, std::map<std::string, us::Any>& options)
    {
      // Rank 4 or more needs four sizes, rank 3 needs three, and any smaller rank needs two.
      const std::size_t sizes = header.rank > 3 ? 4 : header.rank > 2 ? 3 : 2;
      RequireValues("matrix[]", header.matrix, sizes);
      for (std::size_t i = 0; i < sizes; ++i)
        if (!IsValidRawSize(header.matrix[i]))
          mitkThrow() << "the header key \"matrix[]\" holds the invalid size " << header.matrix[i];

      // Only whole counts in range convert; anything else sets no pixel type.
      const bool countable = std::isfinite(header.bits) && std::abs(header.bits) < 1024;
      // The range is tested before the cast because converting a float beyond int's range is
      // undefined.
      SetRawPixelType(countable ? static_cast<int>(header.bits) : 0, options);
      options[mitk::IOConstants::DIMENSION()] = header.rank;
      options[mitk::IOConstants::SIZE_X()] = static_cast<int>(header.matrix[0]);
      options[mitk::IOConstants::SIZE_Y()] = static_cast<int>(header.matrix[1]);
      // Rank 2 or less reads one slice.
      options[mitk::IOConstants::SIZE_Z()] = header.rank > 2 ? static_cast<int>(header.matrix[2]) : 1;
      if (header.rank > 3)
        options[mitk::IOConstants::SIZE_T()] = header.matrix[3];
      // Any nonzero bigendian value selects big-endian pixels.
      options[mitk::IOConstants::ENDIANNESS()] =
        header.bigendian != 0 ? mitk::IOConstants::ENDIANNESS_BIG() : mitk::IOConstants::ENDIANNESS_LITTLE();
    }

    std::vector<itk::SmartPointer<mitk::BaseData>> FDFReader::DoRead()
    {
      // Keeps '.' as the decimal point for number conversion under any user locale.
      mitk::LocaleSwitch localeSwitch("C");
      const std::string path = GetInputLocation();
      std::ifstream stream(path, std::ios::binary);
      if (!stream)
        mitkThrow() << "Could not open the FDF image " << path;
      const FDFHeader header = ReadHeader(stream);

      std::map<std::string, us::Any> options;
      // All header checks run before the pixels are read, so an unusable header fails with the
      // file's name. SpacingOf is called here only for its checks; ApplyGeometry calls it again.
      try
      {
        SetHeaderOptions(header, options);
        SpacingOf(header);
        RequireValues("origin[]", header.origin, 2);
        RequireFinite("origin[]", header.origin);
        if (header.orientation.size() == 9)
          RequireFinite("orientation[]", header.orientation);
      }
      catch (const mitk::Exception& e)
      {
        mitkThrow() << "Could not read the FDF image " << path << ": " << e.what();
      }

      mitk::Image::Pointer image = ReadRawImage(path, options);
      if (!image)
        throw InvalidGeometry(__FILE__, __LINE__, "The raw image reader gave no image for " + path);
      const mitk::TimeGeometry* timeGeometry = image->GetTimeGeometry();
      // ApplyGeometry writes only time step 0's geometry, so that geometry must exist; other time
      // steps stay as the raw reader made them.
      if (!timeGeometry || timeGeometry->CountTimeSteps() == 0 || !image->GetGeometry(0))
        throw InvalidGeometry(__FILE__, __LINE__, "The FDF image " + path + " has no geometry");
      ApplyGeometry(header, image->GetGeometry(0));

      MITK_INFO << "FDF Image read";
      return {image.GetPointer()};
    }
  }
}
