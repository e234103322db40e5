/*
 * Formats a tag as text, looks up a frame's stored tag values and turns the scanner's entries into
 * a plain frame list.
 */
#include "mitkDICOMImageFrameInfo.h"

#include <cstdio>

namespace mitk
{
  std::string DICOMTag::ToString() const
  {
    char text[16];
    // Masking keeps each part to four hex digits, so "(XXXX,XXXX)" is 11 characters plus the
    // terminator and fits the buffer; (0x7FE0, 0x10) prints as "(7FE0,0010)".
    std::snprintf(text, sizeof(text), "(%04X,%04X)", m_Group & 0xFFFFu, m_Element & 0xFFFFu);
    return text;
  }

  DICOMImageFrameInfo::DICOMImageFrameInfo(const std::string& filename, unsigned int frameNo)
    : m_Filename(filename), m_FrameNo(frameNo)
  {
  }

  DICOMDatasetFinding DICOMImageFrameInfo::GetTagValueAsString(const DICOMTag& tag) const
  {
    DICOMDatasetFinding finding;
    const auto it = m_TagValues.find(tag);
    // Only a stored tag is valid. A tag stored with an empty string is valid with an empty value.
    if (it != m_TagValues.end())
    {
      finding.isValid = true;
      finding.value = it->second;
    }
    return finding;
  }

  DICOMImageFrameList ConvertToDICOMImageFrameList(const DICOMDatasetAccessingImageFrameList& input)
  {
    DICOMImageFrameList result;
    result.reserve(input.size());
    // Entries that are null or have no frame are skipped, so the result can be shorter than the
    // input. The order is kept, and the frames are the same objects, not copies.
    for (const auto& frame : input)
      if (frame && frame->GetFrameInfo())
        result.push_back(frame->GetFrameInfo());
    return result;
  }
}
