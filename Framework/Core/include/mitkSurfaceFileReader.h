#pragma once

#include "mitkAbstractFileReader.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace mitk
{
  // Reads VTK legacy polydata (.vtk), VTK XML polydata (.vtp) and STL (.stl) files as a
  // Surface (one reader object per mime type). Files that hold only line cells (no polygons
  // or strips) are PartiallySupported, so that a reader made for line data
  // wins when one is registered; files that are not polydata are Unsupported.
  class SurfaceFileReader : public AbstractFileReader
  {
  public:
    SurfaceFileReader(const CustomMimeType& mimeType, const std::string& description);
    ~SurfaceFileReader() override;

    ConfidenceLevel GetConfidenceLevel() const override;

  protected:
    SurfaceFileReader(const SurfaceFileReader& other);
    std::vector<itk::SmartPointer<BaseData>> DoRead() override;
    SurfaceFileReader* Clone() const override;

  private:
    // Reads the input (kept for the following DoRead of the same location); throws.
    vtkSmartPointer<vtkPolyData> ReadPolyData() const;

    mutable vtkSmartPointer<vtkPolyData> m_Cache;
    mutable std::string m_CachedLocation;
  };
}
