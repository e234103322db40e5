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

    // The raw reader's pixel type for a bit count: 8 char, 16 short, 32 float, 64 double; any
    // other count sets nothing (the raw reader's default applies).
    void SetRawPixelType(int bits, mitk::IFileIO::Options& options);

    // True for a finite size of at least 1 that an int holds (the part after the point is cut).
    bool IsValidRawSize(float size);
  }
}
