#pragma once

#include "mitkAbstractFileReader.h"

namespace mitk
{
  // Reads a block of pixels without header description ("*.raw"). The layout comes from the
  // options (IOConstants): pixel type, dimension (2, 3 or 4), sizes and endianness; numbers
  // may be given as any integer or floating-point type (or as text). The pixel block is taken
  // from the END of the file, so a file may carry a header of any length in front of it.
  // Defaults: short pixels, dimension 3, sizes 1, little endian. The image gets unit spacing,
  // origin 0 and identity directions.
  class RawImageFileReader : public AbstractFileReader
  {
  public:
    RawImageFileReader();
    ~RawImageFileReader() override;

  protected:
    RawImageFileReader(const RawImageFileReader& other);
    std::vector<itk::SmartPointer<BaseData>> DoRead() override;
    RawImageFileReader* Clone() const override;
  };
}
