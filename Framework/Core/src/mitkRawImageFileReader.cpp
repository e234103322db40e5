/*
 * Reads raw pixel data whose layout comes only from reader options: a pixel type name, a dimension
 * of 2 to 4, one size per dimension and a byte order. DoRead checks each option and the file
 * length, reads the pixels from the end of the file, and swaps the bytes of each component when
 * the file's byte order differs from the host's. Numeric options may be any arithmetic type, or
 * text that parses completely as a number.
 */
#include "mitkRawImageFileReader.h"

#include "mitkIOConstants.h"
#include "mitkIOMimeTypes.h"
#include "mitkException.h"
#include "mitkFilePreflight.h"
#include "mitkImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

namespace mitk
{
  namespace
  {
    // A number from an option of any arithmetic type or from its text; NaN when it is none.
    double NumberOf(const us::Any& value)
    {
// Each line tries one type, and the first type the Any holds exactly is returned.
#define MITK_RAW_TRY(T)                                    \
  if (const T* v = us::any_cast<T>(&value))                \
    return static_cast<double>(*v);
      MITK_RAW_TRY(int)
      MITK_RAW_TRY(unsigned int)
      MITK_RAW_TRY(long)
      MITK_RAW_TRY(unsigned long)
      MITK_RAW_TRY(long long)
      MITK_RAW_TRY(unsigned long long)
      MITK_RAW_TRY(short)
      MITK_RAW_TRY(unsigned short)
      MITK_RAW_TRY(char)
      MITK_RAW_TRY(signed char)
      MITK_RAW_TRY(unsigned char)
      MITK_RAW_TRY(float)
      MITK_RAW_TRY(double)
      MITK_RAW_TRY(bool)
#undef MITK_RAW_TRY
      if (const std::string* text = us::any_cast<std::string>(&value))
      {
        // stod skips leading spaces but stops at the first unusable character, so requiring every
        // character to be used rejects "12abc" and trailing spaces; unparseable text throws and is
        // caught.
        try
        {
          std::size_t used = 0;
          const double number = std::stod(*text, &used);
          if (used == text->size())
            return number;
        }
        catch (...)
        {
        }
      }
      // NaN fails every range test below, so such options are rejected.
      return std::numeric_limits<double>::quiet_NaN();
    }

    struct RawPixel
    {
      const char* name;
      PixelType type;
    };

    PixelType PixelTypeOf(const std::string& name)
    {
      const RawPixel table[] = {
        {"char", MakeScalarPixelType<signed char>()},
        {"unsigned char", MakeScalarPixelType<unsigned char>()},
        {"short", MakeScalarPixelType<short>()},
        {"unsigned short", MakeScalarPixelType<unsigned short>()},
        {"int", MakeScalarPixelType<int>()},
        {"unsigned int", MakeScalarPixelType<unsigned int>()},
        {"float", MakeScalarPixelType<float>()},
        {"double", MakeScalarPixelType<double>()},
      };
      for (const auto& entry : table)
        if (name == entry.name)
          return entry.type;
      // Names must match exactly, case included.
      mitkThrow() << "Unsupported raw pixel type \"" << name << "\"";
    }

    bool HostIsBigEndian()
    {
      const std::uint16_t probe = 1;
      // The value 1 stored in two bytes has a zero first byte only on a big-endian host.
      return *reinterpret_cast<const unsigned char*>(&probe) == 0;
    }
  }

  RawImageFileReader::RawImageFileReader()
    : AbstractFileReader(IOMimeTypes::RAW_MIMETYPE(), "Raw Image Reader")
  {
    Options defaults;
    // The defaults describe a 1×1×1 little-endian short image.
    defaults[IOConstants::PIXEL_TYPE()] = IOConstants::PIXEL_TYPE_SHORT();
    defaults[IOConstants::DIMENSION()] = 3;
    defaults[IOConstants::SIZE_X()] = 1;
    defaults[IOConstants::SIZE_Y()] = 1;
    defaults[IOConstants::SIZE_Z()] = 1;
    defaults[IOConstants::SIZE_T()] = 1;
    defaults[IOConstants::ENDIANNESS()] = IOConstants::ENDIANNESS_LITTLE();
    SetDefaultOptions(defaults);
  }

  RawImageFileReader::RawImageFileReader(const RawImageFileReader& other) = default;
  RawImageFileReader::~RawImageFileReader() = default;
  RawImageFileReader* RawImageFileReader::Clone() const { return new RawImageFileReader(*this); }

  std::vector<itk::SmartPointer<BaseData>> RawImageFileReader::DoRead()
  {
    const std::string path = GetInputLocation();
    const us::Any pixelOption = GetOption(IOConstants::PIXEL_TYPE());
    const std::string* pixelName = us::any_cast<std::string>(&pixelOption);
    if (!pixelName)
      mitkThrow() << "Raw image \"" << path << "\": the pixel type option must be text";
    const PixelType pixelType = PixelTypeOf(*pixelName);

    // Compared before the conversion: a number out of int's range does not convert.
    const double dimensionValue = NumberOf(GetOption(IOConstants::DIMENSION()));
    // Example: 3.0 gives 3; 3.5 casts to 3 and fails the equality test; 1e12 and NaN fail the
    // range test and give 0.
    const int dimension = dimensionValue >= 2 && dimensionValue <= 4 ? static_cast<int>(dimensionValue) : 0;
    if (dimension == 0 || dimensionValue != dimension)
      mitkThrow() << "Raw image \"" << path << "\": unsupported dimension " << GetOption(IOConstants::DIMENSION());

    const std::string sizeKeys[4] = {IOConstants::SIZE_X(), IOConstants::SIZE_Y(), IOConstants::SIZE_Z(),
                                     IOConstants::SIZE_T()};
    // Unused dimensions stay 1, so the array passed to Initialize is always full.
    unsigned int dims[4] = {1, 1, 1, 1};
    // Kept as a double so that very large sizes compare as too large rather than wrap.
    double voxels = 1;
    for (int i = 0; i < dimension; ++i)
    {
      const double size = NumberOf(GetOption(sizeKeys[i]));
      if (!std::isfinite(size) || size < 1 || size > std::numeric_limits<unsigned int>::max())
        mitkThrow() << "Raw image \"" << path << "\": invalid size " << GetOption(sizeKeys[i]) << " for \""
                    << sizeKeys[i] << "\"";
      // A fractional size is truncated, so 2.7 becomes 2.
      dims[i] = static_cast<unsigned int>(size);
      voxels *= dims[i];
    }
    // The image keeps one geometry per time step.
    if (dims[3] > FilePreflight::MaxTimeSteps)
      mitkThrow() << "Raw image \"" << path << "\": more than " << FilePreflight::MaxTimeSteps << " time steps ("
                  << dims[3] << ")";

    const us::Any endianOption = GetOption(IOConstants::ENDIANNESS());
    const std::string* endianName = us::any_cast<std::string>(&endianOption);
    if (!endianName || (*endianName != IOConstants::ENDIANNESS_LITTLE() && *endianName != IOConstants::ENDIANNESS_BIG()))
      mitkThrow() << "Raw image \"" << path << "\": unsupported endianness " << endianOption;
    const bool fileIsBig = *endianName == IOConstants::ENDIANNESS_BIG();

    // Opening at the end makes tellg return the file size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
      mitkThrow() << "Could not open raw image \"" << path << "\"";
    const std::streamoff fileSize = file.tellg();
    const double needed = voxels * static_cast<double>(pixelType.GetSize());
    // Example: 64 × 64 × 10 shorts need 81920 bytes; a shorter file throws, and a longer one is
    // accepted.
    if (fileSize < 0 || needed > static_cast<double>(fileSize))
      mitkThrow() << "Raw image \"" << path << "\" is too short: the options need " << needed << " bytes of pixels, "
                  << "the file has " << fileSize;
    const auto bytes = static_cast<std::streamoff>(needed);

    auto image = Image::New();
    image->Initialize(pixelType, static_cast<unsigned int>(dimension), dims);
    // Pixels are taken from the end, so any bytes before them, such as a header, are skipped.
    file.seekg(fileSize - bytes);
    file.read(static_cast<char*>(image->GetData()), bytes);
    if (!file)
      mitkThrow() << "Could not read the pixels of raw image \"" << path << "\"";

    const std::size_t width = pixelType.GetBitsPerComponent() / 8;
    // One-byte components never need swapping. Example: a short stored as bytes A B in a
    // big-endian file becomes B A on a little-endian host.
    if (width > 1 && fileIsBig != HostIsBigEndian())
    {
      auto* data = static_cast<unsigned char*>(image->GetData());
      for (std::streamoff i = 0; i < bytes; i += static_cast<std::streamoff>(width))
        std::reverse(data + i, data + i + width);
    }
    return {image.GetPointer()};
  }
}
