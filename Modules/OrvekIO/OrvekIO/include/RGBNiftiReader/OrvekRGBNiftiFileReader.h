#pragma once

#include <mitkAbstractFileReader.h>

namespace Orvek
{
  namespace IO
  {
    // Opens a 4-D NIfTI image of unsigned char with exactly three volumes as one 3-D RGB image
    // (volumes 0, 1, 2 as red, green, blue) with the geometry of the first volume. Claims only
    // such files (ranking 1000), and only partially: File > Open keeps them as the 4-D series
    // of the ordinary image reader, whose RGB view the data manager toggles; this reader
    // serves callers that choose it.
    class RGBNiftiFileReader : public mitk::AbstractFileReader
    {
    public:
      RGBNiftiFileReader();
      ~RGBNiftiFileReader() override;

      // PartiallySupported for a 4-D unsigned char file with three volumes (header only), else
      // Unsupported; never throws.
      ConfidenceLevel GetConfidenceLevel() const override;

    protected:
      RGBNiftiFileReader(const RGBNiftiFileReader& other);
      // The RGB image; empty (logged) when there is no input or the file cannot be read.
      // Fewer than three volumes, or pixels that are not unsigned char, throw mitk::Exception.
      std::vector<itk::SmartPointer<mitk::BaseData>> DoRead() override;
      RGBNiftiFileReader* Clone() const override;
    };
  }
}
