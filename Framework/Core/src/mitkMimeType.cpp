/*
 * Wraps a clone of a custom mime type with a ranking and an id, and forwards every query to that
 * clone. A default-constructed object holds no clone, so it answers with empty values and false.
 */
#include "mitkMimeType.h"

namespace mitk
{
  MimeType::MimeType() = default;

  MimeType::MimeType(const CustomMimeType& mimeType, int ranking, long id)
    : m_MimeType(mimeType.Clone()), m_Ranking(ranking), m_Id(id)
  {
  }

  std::string MimeType::GetName() const { return m_MimeType ? m_MimeType->GetName() : std::string(); }
  std::string MimeType::GetCategory() const { return m_MimeType ? m_MimeType->GetCategory() : std::string(); }
  std::vector<std::string> MimeType::GetExtensions() const
  {
    return m_MimeType ? m_MimeType->GetExtensions() : std::vector<std::string>();
  }
  std::string MimeType::GetComment() const { return m_MimeType ? m_MimeType->GetComment() : std::string(); }
  std::string MimeType::GetFilenameWithoutExtension(const std::string& path) const
  {
    return m_MimeType ? m_MimeType->GetFilenameWithoutExtension(path) : std::string();
  }
  bool MimeType::AppliesTo(const std::string& path) const { return m_MimeType && m_MimeType->AppliesTo(path); }

  bool MimeType::operator<(const MimeType& other) const
  {
    if (m_Ranking != other.m_Ranking)
      return m_Ranking < other.m_Ranking;
    // On equal ranking the larger id compares less, so at ranking 5 id 7 < id 2, while any
    // ranking-4 entry is below both.
    return m_Id > other.m_Id;
  }

  bool MimeType::operator==(const MimeType& other) const { return m_Id == other.m_Id && GetName() == other.GetName(); }
}
