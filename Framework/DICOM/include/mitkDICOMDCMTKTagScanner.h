#pragma once

#include "mitkDICOMImageFrameInfo.h"
#include "mitkDICOMTag.h"

#include <set>
#include <string>
#include <vector>

namespace mitk
{
  // Reads the values of the added tags from every frame of the input files with DCMTK. Files
  // that are not readable DICOM contribute no frame; large values (pixel data, point data) are
  // not loaded.
  class DICOMDCMTKTagScanner : public itk::Object
  {
  public:
    mitkClassMacroItkParent(DICOMDCMTKTagScanner, itk::Object);
    itkFactorylessNewMacro(Self);

    void AddTag(const DICOMTag& tag) { m_Tags.insert(tag); }
    void AddTags(const std::vector<DICOMTag>& tags) { m_Tags.insert(tags.begin(), tags.end()); }
    void SetInputFiles(const std::vector<std::string>& files) { m_InputFiles = files; }
    const std::vector<std::string>& GetInputFiles() const { return m_InputFiles; }

    // Replaces the frame list with the frames of the current input files.
    void Scan();
    // One entry per frame (a file without "Number of Frames" has one), in input order.
    const DICOMDatasetAccessingImageFrameList& GetFrameInfoList() const { return m_Frames; }

  protected:
    DICOMDCMTKTagScanner() = default;
    ~DICOMDCMTKTagScanner() override = default;

  private:
    std::set<DICOMTag> m_Tags;
    std::vector<std::string> m_InputFiles;
    DICOMDatasetAccessingImageFrameList m_Frames;
  };
}
