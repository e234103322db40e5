#pragma once

#include "mitkAbstractFileWriter.h"

namespace mitk
{
  // Writes a Surface (time step 0, its points moved by the geometry's transform) as VTK legacy
  // polydata (binary), VTK XML polydata or binary STL, one writer object per mime type.
  class SurfaceFileWriter : public AbstractFileWriter
  {
  public:
    SurfaceFileWriter(const CustomMimeType& mimeType, const std::string& description);
    ~SurfaceFileWriter() override;

    void Write() override;

  protected:
    SurfaceFileWriter(const SurfaceFileWriter& other);
    SurfaceFileWriter* Clone() const override;
  };
}
