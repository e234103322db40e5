/*
 * Helpers that hand a raw pixel file to the framework's registered raw image reader, map bit
 * counts to its pixel-type option, and bound sizes taken from file headers.
 */
#include "OrvekRawImageRead.h"

#include <mitkFileReaderRegistry.h>
#include <mitkIOConstants.h>

#include <usGetModuleContext.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Orvek
{
  namespace IO
  {
    mitk::Image::Pointer ReadRawImage(const std::string& path, const mitk::IFileIO::Options& options)
    {
      us::ModuleContext* context = us::GetModuleContext();
      mitk::FileReaderRegistry registry;
      // The mime type is looked up from a "*.raw" file pattern, and references.at(0) throws
      // std::out_of_range when no reader is registered for it.
      const mitk::MimeType rawType = mitk::FileReaderRegistry::GetMimeTypeForFile("*.raw", context);
      const auto references = mitk::FileReaderRegistry::GetReferences(rawType, context);
      mitk::IFileReader* reader = registry.GetReader(references.at(0), context);
      if (!reader)
        throw std::out_of_range("The raw image reader is not available");
      reader->SetInput(path);
      reader->SetOptions(options);
      const auto result = reader->Read();
      // A first result that is not an mitk::Image also gives null.
      return result.empty() ? nullptr : dynamic_cast<mitk::Image*>(result.front().GetPointer());
    }

    void SetRawPixelType(int bits, mitk::IFileIO::Options& options)
    {
      // Only the option map is touched; for example, 16 bits stores the short pixel type, and 12
      // leaves the map unchanged.
      switch (bits)
      {
        case 8:
          options[mitk::IOConstants::PIXEL_TYPE()] = mitk::IOConstants::PIXEL_TYPE_CHAR();
          break;
        case 16:
          options[mitk::IOConstants::PIXEL_TYPE()] = mitk::IOConstants::PIXEL_TYPE_SHORT();
          break;
        case 32:
          options[mitk::IOConstants::PIXEL_TYPE()] = mitk::IOConstants::PIXEL_TYPE_FLOAT();
          break;
        case 64:
          options[mitk::IOConstants::PIXEL_TYPE()] = mitk::IOConstants::PIXEL_TYPE_DOUBLE();
          break;
        default:
          break;
      }
    }

    bool IsValidRawSize(float size)
    {
      // The upper bound is INT_MAX / 2, that is 1073741823, converted to float. NaN fails the
      // isfinite check. A size of 0.5 fails, while 1.9 passes and later becomes 1 when cast to
      // int.
      return std::isfinite(size) && size >= 1 && size <= static_cast<float>(std::numeric_limits<int>::max() / 2);
    }
  }
}
