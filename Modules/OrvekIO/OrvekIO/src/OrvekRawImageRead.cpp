#include "OrvekRawImageRead.h"

#include <mitkFileReaderRegistry.h>

#include <usGetModuleContext.h>

#include <stdexcept>

namespace Orvek
{
  namespace IO
  {
    mitk::Image::Pointer ReadRawImage(const std::string& path, const mitk::IFileIO::Options& options)
    {
      us::ModuleContext* context = us::GetModuleContext();
      mitk::FileReaderRegistry registry;
      const mitk::MimeType rawType = mitk::FileReaderRegistry::GetMimeTypeForFile("*.raw", context);
      const auto references = mitk::FileReaderRegistry::GetReferences(rawType, context);
      mitk::IFileReader* reader = registry.GetReader(references.at(0), context);
      if (!reader)
        throw std::out_of_range("The raw image reader is not available");
      reader->SetInput(path);
      reader->SetOptions(options);
      const auto result = reader->Read();
      return result.empty() ? nullptr : dynamic_cast<mitk::Image*>(result.front().GetPointer());
    }
  }
}
