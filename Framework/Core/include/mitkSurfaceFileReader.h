#pragma once

#include "mitkAbstractFileReader.h"
#include "mitkFilePreflight.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <filesystem>

class vtkPolyData;

namespace mitk
{
  // Reads VTK legacy polydata (.vtk), VTK XML polydata (.vtp) and STL (.stl) files as a
  // Surface (one reader object per mime type). Files that hold only line cells (no polygons
  // or strips) are PartiallySupported, so that a reader made for line data
  // wins when one is registered; files that are not polydata are Unsupported. The level is
  // decided from the file's structure (FilePreflight), without reading the data.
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
    // The structure check of the mime type's format (remembered for an unchanged file);
    // throws.
    FilePreflight::PolyDataSummary Preflight(const std::string& path) const;
    FilePreflight::PolyDataSummary CheckStructure(const std::string& path) const;
    // Checks and reads the input; throws.
    vtkSmartPointer<vtkPolyData> ReadPolyData() const;

    struct CheckedFile
    {
      bool valid = false;
      std::string path;
      std::uintmax_t size = 0;
      std::filesystem::file_time_type time;
      FilePreflight::PolyDataSummary summary;
    };
    mutable CheckedFile m_Checked;
  };
}
