#pragma once

#include "mitkAbstractFileWriter.h"

namespace mitk
{
  // Writes images (2-D to 4-D) as NIfTI, NRRD or MetaImage (one writer object per mime type)
  // through the image toolkit's image IO; the geometry of time step 0 gives spacing, origin
  // and directions.
  class ItkImageFileWriter : public AbstractFileWriter
  {
  public:
    ItkImageFileWriter(const CustomMimeType& mimeType, const std::string& description);
    ~ItkImageFileWriter() override;

    void Write() override;

  protected:
    ItkImageFileWriter(const ItkImageFileWriter& other);
    ItkImageFileWriter* Clone() const override;
  };
}
