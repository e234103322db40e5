#include "mitkItkImageFileReader.h"

#include "mitkImage.h"
#include "mitkException.h"
#include "mitkLocaleSwitch.h"
#include "mitkLog.h"

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>

#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

namespace mitk
{
  namespace
  {
    double Determinant(const double m[9])
    {
      return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
             m[2] * (m[3] * m[7] - m[4] * m[6]);
    }

    bool EndsWithNoCase(const std::string& text, const std::string& suffix)
    {
      if (suffix.size() > text.size())
        return false;
      for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i])
          return false;
      return true;
    }

    // Offset of the voxels from a NIfTI-1 or NIfTI-2 header; negative when it is none.
    double VoxelOffset(const unsigned char* header)
    {
      auto read32 = [&](int offset, bool swap) {
        std::uint32_t v;
        std::memcpy(&v, header + offset, 4);
        return swap ? __builtin_bswap32(v) : v;
      };
      for (bool swap : {false, true})
      {
        const std::uint32_t sizeofHeader = read32(0, swap);
        if (sizeofHeader == 348)
        {
          const std::uint32_t bits = read32(108, swap);
          float voxOffset;
          std::memcpy(&voxOffset, &bits, 4);
          return voxOffset;
        }
        if (sizeofHeader == 540)
        {
          std::uint64_t v;
          std::memcpy(&v, header + 168, 8);
          return static_cast<double>(swap ? __builtin_bswap64(v) : v);
        }
      }
      return -1;
    }

    // The NIfTI library reads a short file without complaint: check that the data fits. A
    // compressed file ends with its uncompressed length (modulo 2^32), which a cut file lacks.
    void CheckNiftiLength(const std::string& path, std::size_t imageBytes)
    {
      const bool compressed = EndsWithNoCase(path, ".nii.gz");
      if (!compressed && !EndsWithNoCase(path, ".nii"))
        return;
      unsigned char header[176] = {};
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      const std::streamoff size = in.tellg();
      if (compressed)
      {
        gzFile gz = gzopen(path.c_str(), "rb");
        const int got = gz ? gzread(gz, header, sizeof(header)) : -1;
        if (gz)
          gzclose(gz);
        if (got != static_cast<int>(sizeof(header)))
          mitkThrow() << "Could not read \"" << path << "\": the file is truncated";
      }
      else
      {
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(header), sizeof(header)))
          mitkThrow() << "Could not read \"" << path << "\": the file is truncated";
      }
      const double offset = VoxelOffset(header);
      if (offset < 0)
        return;
      const double needed = offset + static_cast<double>(imageBytes);
      if (!compressed)
      {
        if (static_cast<double>(size) < needed)
          mitkThrow() << "Could not read \"" << path << "\": the file is truncated (" << size << " bytes, "
                      << static_cast<std::streamoff>(needed) << " needed)";
        return;
      }
      unsigned char trailer[4] = {};
      in.clear();
      in.seekg(size - 4);
      if (size < 4 || !in.read(reinterpret_cast<char*>(trailer), 4))
        mitkThrow() << "Could not read \"" << path << "\": the file is truncated";
      const std::uint32_t length = trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) |
                                   (static_cast<std::uint32_t>(trailer[3]) << 24);
      const auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(needed) & 0xffffffffu);
      if (length != expected)
        mitkThrow() << "Could not read \"" << path << "\": the compressed file is truncated or damaged";
    }

    Image::Pointer ReadImage(const std::string& path)
    {
      itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::CommonEnums::IOFileMode::ReadMode);
      if (!io)
        mitkThrow() << "Could not read \"" << path << "\": no image reader accepts the file";
      io->SetFileName(path);
      io->ReadImageInformation();

      const unsigned int n = io->GetNumberOfDimensions();
      if (n < 2 || n > 4)
        mitkThrow() << "Could not read \"" << path << "\": images of " << n << " dimensions are not supported";
      if (io->GetComponentType() == itk::CommonEnums::IOComponent::UNKNOWNCOMPONENTTYPE ||
          io->GetComponentSize() == 0 || io->GetNumberOfComponents() == 0)
        mitkThrow() << "Could not read \"" << path << "\": unsupported pixel type";

      unsigned int dims[4] = {1, 1, 1, 1};
      double voxels = 1;
      for (unsigned int i = 0; i < n; ++i)
      {
        const auto size = io->GetDimensions(i);
        if (size == 0 || size > std::numeric_limits<unsigned int>::max())
          mitkThrow() << "Could not read \"" << path << "\": invalid size " << size << " along axis " << i;
        dims[i] = static_cast<unsigned int>(size);
        voxels *= size;
      }
      const double bytes = voxels * io->GetComponentSize() * io->GetNumberOfComponents();
      if (bytes > static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max()) / 2)
        mitkThrow() << "Could not read \"" << path << "\": the image is too large";

      double origin[3] = {0, 0, 0};
      double spacing[3] = {1, 1, 1};
      double direction[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      const unsigned int spatial = n < 3 ? n : 3;
      for (unsigned int c = 0; c < spatial; ++c)
      {
        origin[c] = io->GetOrigin(c);
        spacing[c] = io->GetSpacing(c);
        const auto column = io->GetDirection(c);
        for (unsigned int r = 0; r < spatial; ++r)
          direction[3 * r + c] = r < column.size() ? column[r] : (r == c ? 1.0 : 0.0);
      }
      for (unsigned int c = 0; c < 3; ++c)
      {
        if (!(spacing[c] > 0) || !std::isfinite(spacing[c]))
        {
          MITK_WARN << "\"" << path << "\": invalid spacing " << spacing[c] << " along axis " << c << " replaced by 1";
          spacing[c] = 1;
        }
        if (!std::isfinite(origin[c]))
          origin[c] = 0;
      }
      if (!(std::abs(Determinant(direction)) > 1e-6))
      {
        MITK_WARN << "\"" << path << "\": degenerate axis directions replaced by the identity";
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, direction);
      }

      const PixelType type(io->GetComponentType(), io->GetPixelType(), io->GetComponentSize(),
                           io->GetNumberOfComponents());
      auto image = Image::New();
      image->InitializeByItkLayout(type, n, dims, origin, spacing, direction);
      if (image->GetBufferSizeInBytes() != static_cast<std::size_t>(io->GetImageSizeInBytes()))
        mitkThrow() << "Could not read \"" << path << "\": unexpected pixel buffer size";

      CheckNiftiLength(path, image->GetBufferSizeInBytes());

      itk::ImageIORegion region(n);
      for (unsigned int i = 0; i < n; ++i)
      {
        region.SetIndex(i, 0);
        region.SetSize(i, dims[i]);
      }
      io->SetIORegion(region);
      io->Read(image->GetData());
      return image;
    }
  }

  ItkImageFileReader::ItkImageFileReader(const CustomMimeType& mimeType, const std::string& description)
    : AbstractFileReader(mimeType, description)
  {
  }

  ItkImageFileReader::ItkImageFileReader(const ItkImageFileReader& other) = default;
  ItkImageFileReader::~ItkImageFileReader() = default;
  ItkImageFileReader* ItkImageFileReader::Clone() const { return new ItkImageFileReader(*this); }

  IFileIO::ConfidenceLevel ItkImageFileReader::GetConfidenceLevel() const
  {
    if (AbstractFileReader::GetConfidenceLevel() == Unsupported)
      return Unsupported;
    LocaleSwitch localeSwitch("C");
    try
    {
      return itk::ImageIOFactory::CreateImageIO(GetInputLocation().c_str(), itk::CommonEnums::IOFileMode::ReadMode) ? Supported : Unsupported;
    }
    catch (...)
    {
      return Unsupported;
    }
  }

  std::vector<itk::SmartPointer<BaseData>> ItkImageFileReader::DoRead()
  {
    LocaleSwitch localeSwitch("C");
    const std::string path = GetInputLocation();
    try
    {
      return {ReadImage(path).GetPointer()};
    }
    catch (const Exception&)
    {
      throw;
    }
    catch (const itk::ExceptionObject& e)
    {
      mitkThrow() << "Could not read \"" << path << "\": " << e.GetDescription();
    }
    catch (const std::bad_alloc&)
    {
      mitkThrow() << "Could not read \"" << path << "\": not enough memory for the image";
    }
  }
}
