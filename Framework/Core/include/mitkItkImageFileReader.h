#pragma once

#include "mitkAbstractFileReader.h"

namespace mitk
{
  // Reads NIfTI, NRRD and MetaImage files (one reader object per mime type) through the image
  // toolkit's image IO: 2-D to 4-D images of any pixel type the toolkit reads; a fourth
  // dimension becomes time steps, each with the file's spatial geometry.
  class ItkImageFileReader : public AbstractFileReader
  {
  public:
    ItkImageFileReader(const CustomMimeType& mimeType, const std::string& description);
    ~ItkImageFileReader() override;

    // Supported when the toolkit's image IO of the format the extension names reads the file.
    ConfidenceLevel GetConfidenceLevel() const override;

  protected:
    ItkImageFileReader(const ItkImageFileReader& other);
    std::vector<itk::SmartPointer<BaseData>> DoRead() override;
    ItkImageFileReader* Clone() const override;
  };
}
