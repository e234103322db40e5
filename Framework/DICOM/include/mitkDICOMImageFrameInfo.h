#pragma once

#include "mitkDICOMTag.h"

#include <mitkCommon.h>

#include <map>
#include <string>
#include <vector>

namespace mitk
{
  // The result of reading one tag of one frame: valid when the frame's dataset holds the tag.
  struct DICOMDatasetFinding
  {
    bool isValid = false;
    std::string value;
  };

  // One frame of a DICOM file (frame numbers count from 0) with the values of the tags that
  // were scanned for it.
  class DICOMImageFrameInfo : public itk::LightObject
  {
  public:
    mitkClassMacroItkParent(DICOMImageFrameInfo, itk::LightObject);
    mitkNewMacro2Param(Self, const std::string&, unsigned int);

    const std::string& GetFilename() const { return m_Filename; }
    unsigned int GetFrameNo() const { return m_FrameNo; }

    // The scanned value of the tag (several values joined by '\'); invalid when the tag was not
    // scanned or the dataset does not hold it.
    DICOMDatasetFinding GetTagValueAsString(const DICOMTag& tag) const;
    void SetTagValue(const DICOMTag& tag, const std::string& value) { m_TagValues[tag] = value; }
    const std::map<DICOMTag, std::string>& GetTagValues() const { return m_TagValues; }

  protected:
    DICOMImageFrameInfo(const std::string& filename, unsigned int frameNo);

  private:
    std::string m_Filename;
    unsigned int m_FrameNo;
    std::map<DICOMTag, std::string> m_TagValues;
  };
  using DICOMImageFrameList = std::vector<DICOMImageFrameInfo::Pointer>;

  // A frame as a tag scanner delivers it: the frame and access to the tags read from its
  // dataset.
  class DICOMDatasetAccessingImageFrameInfo : public itk::LightObject
  {
  public:
    mitkClassMacroItkParent(DICOMDatasetAccessingImageFrameInfo, itk::LightObject);
    mitkNewMacro1Param(Self, DICOMImageFrameInfo*);

    DICOMImageFrameInfo::Pointer GetFrameInfo() const { return m_FrameInfo; }
    DICOMDatasetFinding GetTagValueAsString(const DICOMTag& tag) const { return m_FrameInfo->GetTagValueAsString(tag); }
    const std::string& GetFilename() const { return m_FrameInfo->GetFilename(); }

  protected:
    explicit DICOMDatasetAccessingImageFrameInfo(DICOMImageFrameInfo* frame) : m_FrameInfo(frame) {}

  private:
    DICOMImageFrameInfo::Pointer m_FrameInfo;
  };
  using DICOMDatasetAccessingImageFrameList = std::vector<DICOMDatasetAccessingImageFrameInfo::Pointer>;

  // The frames of the scanner's list, in order, with the tag values read for each.
  DICOMImageFrameList ConvertToDICOMImageFrameList(const DICOMDatasetAccessingImageFrameList& input);
}
