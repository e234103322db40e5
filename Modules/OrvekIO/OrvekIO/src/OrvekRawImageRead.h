#pragma once

#include <mitkIFileIO.h>
#include <mitkImage.h>

#include <string>

namespace Orvek
{
  namespace IO
  {
    // Reads the pixels of a file with the framework's raw image reader (the first reader of
    // the "*.raw" mime type) and the given layout options. No such reader throws
    // std::out_of_range; the raw reader's failures propagate. Null when it gives no image.
    mitk::Image::Pointer ReadRawImage(const std::string& path, const mitk::IFileIO::Options& options);
  }
}
