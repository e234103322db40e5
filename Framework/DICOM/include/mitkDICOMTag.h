/*
 * Represents a DICOM attribute tag as a group/element pair, ordered by group and then element so
 * that it can key the scanner's tag set and the frame value maps.
 */
#pragma once

#include <string>

namespace mitk
{
  // A DICOM attribute tag (group, element).
  class DICOMTag
  {
  public:
    // Values are stored as given; ToString prints only the low 16 bits of each.
    DICOMTag(unsigned int group, unsigned int element) : m_Group(group), m_Element(element) {}

    unsigned int GetGroup() const { return m_Group; }
    unsigned int GetElement() const { return m_Element; }
    // "(gggg,eeee)" in upper-case hexadecimal.
    std::string ToString() const;

    bool operator==(const DICOMTag& other) const { return m_Group == other.m_Group && m_Element == other.m_Element; }
    bool operator!=(const DICOMTag& other) const { return !(*this == other); }
    bool operator<(const DICOMTag& other) const
    {
      // Group decides first: (0008,0060) < (0010,0010), while (0008,0016) < (0008,0060) is decided
      // by element.
      return m_Group < other.m_Group || (m_Group == other.m_Group && m_Element < other.m_Element);
    }

  private:
    unsigned int m_Group;
    unsigned int m_Element;
  };
}
