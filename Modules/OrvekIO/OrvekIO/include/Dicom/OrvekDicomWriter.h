#pragma once

#include <mitkAbstractFileWriter.h>

namespace Orvek
{
  namespace IO
  {
    // Exports a 2-D or 3-D integer image (scalar or RGB) as one DICOM file through the image
    // toolkit's image IO for the output path, marked as an MR image (SOP class
    // "1.2.840.10008.5.1.4.1.1.4"); 8- and 16-bit pixels are compressed (lossless JPEG). Floating-point images, images of more than three
    // dimensions and paths no image IO writes fail with mitk::Exception.
    class DicomWriter : public mitk::AbstractFileWriter
    {
    public:
      DicomWriter();
      ~DicomWriter() override;

      void Write() override;

    protected:
      DicomWriter(const DicomWriter& other);
      DicomWriter* Clone() const override;
    };
  }
}
