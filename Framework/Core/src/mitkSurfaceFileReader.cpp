/*
 * Reads a VTK XML, legacy VTK or STL file into a single Surface, choosing the VTK reader by the
 * name of the reader's mime type. A structural preflight checks the file before it is read and
 * also decides the confidence level. Its result is cached by path, size and write time, so
 * GetConfidenceLevel followed by DoRead on an unchanged file checks it once. ReadPolyData captures
 * VTK errors around each read and throws on any of them, then validates the cells and returns a
 * shallow copy.
 */
#include "mitkSurfaceFileReader.h"

#include "mitkIOMimeTypes.h"
#include "mitkException.h"
#include "mitkFilePreflight.h"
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

  FilePreflight::PolyDataSummary SurfaceFileReader::Preflight(const std::string& path) const
  {
    // The confidence asked before a read checked the same, unchanged file.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const auto time = std::filesystem::last_write_time(path, error);
    // The cached summary is used only when the path, size and write time all match the last stored
    // check.
    if (!error && m_Checked.valid && m_Checked.path == path && m_Checked.size == size && m_Checked.time == time)
      return m_Checked.summary;
    // Invalidating before CheckStructure means a check that throws leaves no stale entry behind.
    m_Checked.valid = false;
    const FilePreflight::PolyDataSummary summary = CheckStructure(path);
    if (!error)
      m_Checked = {true, path, size, time, summary};
    return summary;
  }

  FilePreflight::PolyDataSummary SurfaceFileReader::CheckStructure(const std::string& path) const
  {
    const std::string type = GetMimeType()->GetName();
    if (type == IOMimeTypes::VTK_POLYDATA_MIMETYPE_NAME())
      return FilePreflight::CheckVtkXmlPolyData(path);
    if (type == IOMimeTypes::STEREOLITHOGRAPHY_MIMETYPE_NAME())
    {
      // For STL, the check only throws on a bad file; the summary reports one polygon so the
      // confidence level treats it as a surface.
      FilePreflight::CheckStl(path);
      FilePreflight::PolyDataSummary summary;
      summary.polygons = 1;
      return summary;
    }
    // Any other mime type is treated as legacy VTK and must pass IsLegacyVtk before its structure
    // is checked.
    if (!FilePreflight::IsLegacyVtk(path))
      mitkThrow() << "\"" << path << "\" is not a VTK polydata file";
    return FilePreflight::CheckLegacyVtk(path);
  }

  vtkSmartPointer<vtkPolyData> SurfaceFileReader::ReadPolyData() const
  {
    const std::string path = GetInputLocation();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
      mitkThrow() << "File does not exist: \"" << path << "\"";

    // The "C" locale is held for the whole read so that numbers parse with a dot as the decimal
    // separator.
    LocaleSwitch localeSwitch("C");
    const std::string type = GetMimeType()->GetName();
    // Throws on a malformed file before any VTK reader runs; when GetConfidenceLevel has already
    // checked the unchanged file, the cached summary is used.
    const FilePreflight::PolyDataSummary summary = Preflight(path);
    vtkSmartPointer<vtkPolyData> output;
    std::string errors;
    if (type == IOMimeTypes::VTK_POLYDATA_MIMETYPE_NAME())
    {
      auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
      VtkErrorCapture capture(reader);
      // The XML check expects "PolyData", while the legacy branch below expects "POLYDATA", each
      // in its format's own spelling.
      if (summary.datasetType != "PolyData" || !reader->CanReadFile(path.c_str()))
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
      // An STL read can end with no points and no reported error, so an empty result is turned
      // into an error message here.
      if (errors.empty() && (!output || output->GetNumberOfPoints() == 0))
        errors = "no triangles";
    }
    else
    {
      if (summary.datasetType != "POLYDATA")
        mitkThrow() << "\"" << path << "\" is not a VTK polydata file";
      auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
      VtkErrorCapture capture(reader);
      reader->SetFileName(path.c_str());
      reader->Update();
      output = reader->GetOutput();
      errors = capture.Errors();
    }
    if (!errors.empty() || !output)
      mitkThrow() << "Could not read surface \"" << path << "\": " << (errors.empty() ? "no output" : errors);
    FilePreflight::CheckPolyDataCells(output, path);
    // A new polydata that shallow-copies the output keeps the read data without the reader's
    // pipeline attached to it.
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->ShallowCopy(output);
    return polyData;
  }

  // Decided from the file's structure alone; a damaged file of the type stays Supported so
  // that reading it reports what is wrong.
  IFileIO::ConfidenceLevel SurfaceFileReader::GetConfidenceLevel() const
  {
    // The base class's check comes first; only files it accepts are opened here.
    if (AbstractFileReader::GetConfidenceLevel() == Unsupported)
      return Unsupported;
    const std::string path = GetInputLocation();
    const std::string type = GetMimeType()->GetName();
    // Legacy files are rejected outright when their header does not match; the other types rely on
    // the preflight below.
    if (type == IOMimeTypes::VTK_POLYDATA_LEGACY_MIMETYPE_NAME() && !FilePreflight::IsLegacyVtk(path))
      return Unsupported;
    try
    {
      const FilePreflight::PolyDataSummary summary = Preflight(path);
      if (summary.datasetType != "POLYDATA" && summary.datasetType != "PolyData" &&
          type != IOMimeTypes::STEREOLITHOGRAPHY_MIMETYPE_NAME())
        return Unsupported;
      // Data made only of lines, for example lines = 5, polygons = 0, strips = 0, is rated
      // PartiallySupported.
      if (summary.lines > 0 && summary.polygons == 0 && summary.strips == 0)
        return PartiallySupported;
      return Supported;
    }
    catch (const Exception&)
    {
      return Supported;
    }
  }

  std::vector<itk::SmartPointer<BaseData>> SurfaceFileReader::DoRead()
  {
    vtkSmartPointer<vtkPolyData> polyData = ReadPolyData();
    auto surface = Surface::New();
    // The whole file becomes one surface, returned as the only element.
    surface->SetVtkPolyData(polyData);
    return {surface.GetPointer()};
  }
}
