#include "mitkSurfaceFileReader.h"

#include "mitkIOMimeTypes.h"
#include "mitkException.h"
#include "mitkLocaleSwitch.h"
#include "mitkSurface.h"
#include "mitkVtkErrorCapture.h"

#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSTLReader.h>
#include <vtkXMLPolyDataReader.h>

#include <filesystem>

namespace mitk
{
  SurfaceFileReader::SurfaceFileReader(const CustomMimeType& mimeType, const std::string& description)
    : AbstractFileReader(mimeType, description)
  {
  }

  SurfaceFileReader::SurfaceFileReader(const SurfaceFileReader& other) : AbstractFileReader(other) {}
  SurfaceFileReader::~SurfaceFileReader() = default;
  SurfaceFileReader* SurfaceFileReader::Clone() const { return new SurfaceFileReader(*this); }

  vtkSmartPointer<vtkPolyData> SurfaceFileReader::ReadPolyData() const
  {
    const std::string path = GetInputLocation();
    if (m_Cache && m_CachedLocation == path)
      return m_Cache;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
      mitkThrow() << "File does not exist: \"" << path << "\"";

    LocaleSwitch localeSwitch("C");
    const std::string type = GetMimeType()->GetName();
    vtkSmartPointer<vtkPolyData> output;
    std::string errors;
    if (type == IOMimeTypes::VTK_POLYDATA_MIMETYPE_NAME())
    {
      auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
      VtkErrorCapture capture(reader);
      if (!reader->CanReadFile(path.c_str()))
        mitkThrow() << "\"" << path << "\" is not a VTK XML polydata file";
      reader->SetFileName(path.c_str());
      reader->Update();
      output = reader->GetOutput();
      errors = capture.Errors();
    }
    else if (type == IOMimeTypes::STEREOLITHOGRAPHY_MIMETYPE_NAME())
    {
      auto reader = vtkSmartPointer<vtkSTLReader>::New();
      VtkErrorCapture capture(reader);
      reader->SetFileName(path.c_str());
      reader->Update();
      output = reader->GetOutput();
      errors = capture.Errors();
      if (errors.empty() && (!output || output->GetNumberOfPoints() == 0))
        errors = "no triangles";
    }
    else
    {
      auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
      VtkErrorCapture capture(reader);
      reader->SetFileName(path.c_str());
      if (!reader->IsFilePolyData())
        mitkThrow() << "\"" << path << "\" is not a VTK polydata file";
      reader->Update();
      output = reader->GetOutput();
      errors = capture.Errors();
    }
    if (!errors.empty() || !output)
      mitkThrow() << "Could not read surface \"" << path << "\": " << (errors.empty() ? "no output" : errors);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->ShallowCopy(output);
    m_Cache = polyData;
    m_CachedLocation = path;
    return polyData;
  }

  IFileIO::ConfidenceLevel SurfaceFileReader::GetConfidenceLevel() const
  {
    if (AbstractFileReader::GetConfidenceLevel() == Unsupported)
      return Unsupported;
    try
    {
      vtkSmartPointer<vtkPolyData> polyData = ReadPolyData();
      if (polyData->GetNumberOfLines() > 0 && polyData->GetNumberOfPolys() == 0 && polyData->GetNumberOfStrips() == 0)
        return PartiallySupported;
      return Supported;
    }
    catch (...)
    {
      return Unsupported;
    }
  }

  std::vector<itk::SmartPointer<BaseData>> SurfaceFileReader::DoRead()
  {
    vtkSmartPointer<vtkPolyData> polyData = ReadPolyData();
    m_Cache = nullptr;
    m_CachedLocation.clear();
    auto surface = Surface::New();
    surface->SetVtkPolyData(polyData);
    return {surface.GetPointer()};
  }
}
