#pragma once

#include "mitkCustomMimeType.h"

#include <memory>
#include <string>
#include <vector>

namespace mitk
{
  // A registered mime type as the registries hand it out: a copy of the registered
  // CustomMimeType with its service ranking and id. Invalid when default-constructed.
  class MimeType
  {
  public:
    MimeType();
    MimeType(const CustomMimeType& mimeType, int ranking, long id);

    bool IsValid() const { return static_cast<bool>(m_MimeType); }
    std::string GetName() const;
    std::string GetCategory() const;
    std::vector<std::string> GetExtensions() const;
    std::string GetComment() const;
    std::string GetFilenameWithoutExtension(const std::string& path) const;
    bool AppliesTo(const std::string& path) const;
    int GetRanking() const { return m_Ranking; }
    long GetId() const { return m_Id; }

    // Lower ranking, or same ranking and higher id, is "less".
    bool operator<(const MimeType& other) const;
    bool operator==(const MimeType& other) const;

  private:
    std::shared_ptr<const CustomMimeType> m_MimeType;
    int m_Ranking = 0;
    long m_Id = -1;
  };
}
