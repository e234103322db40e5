/*
 * Describes a file type by name, category, comment and a list of distinct extensions, and matches
 * file paths against it. Matching looks only at the part after the last '/' or '\', ignores letter
 * case, and picks the longest listed extension that follows a dot and leaves at least one
 * character before it. GetFilenameWithoutExtension strips exactly that match.
 */
#include "mitkCustomMimeType.h"

#include <algorithm>
#include <cctype>

namespace mitk
{
  namespace
  {
    bool EndsWithNoCase(const std::string& text, const std::string& suffix)
    {
      // A suffix longer than the text is rejected first, which also stops text.end() -
      // suffix.size() from pointing before the start of the string.
      if (suffix.size() > text.size())
        return false;
      return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        // The casts to unsigned char are needed because std::tolower is undefined for negative
        // char values.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      });
    }

    std::string FileNameOf(const std::string& path)
    {
      const auto slash = path.find_last_of("/\\");
      return slash == std::string::npos ? path : path.substr(slash + 1);
    }
  }

  CustomMimeType::CustomMimeType() = default;
  CustomMimeType::CustomMimeType(const std::string& name) : m_Name(name) {}
  CustomMimeType::CustomMimeType(const std::string& name, const std::string& category, const std::string& comment,
                                 std::initializer_list<const char*> extensions)
    : m_Name(name), m_Category(category), m_Comment(comment)
  {
    for (const char* extension : extensions)
      AddExtension(extension);
  }
  CustomMimeType::CustomMimeType(const CustomMimeType& other) = default;
  CustomMimeType& CustomMimeType::operator=(const CustomMimeType& other) = default;
  CustomMimeType::~CustomMimeType() = default;

  void CustomMimeType::SetExtension(const std::string& extension)
  {
    m_Extensions.clear();
    AddExtension(extension);
  }

  void CustomMimeType::AddExtension(const std::string& extension)
  {
    // Duplicates are ignored, so each extension appears once, in the order it was first added.
    if (std::find(m_Extensions.begin(), m_Extensions.end(), extension) == m_Extensions.end())
      m_Extensions.push_back(extension);
  }

  // For "dir/Scan.nii.gz" with "gz" and "nii.gz" listed, both match and the longer "nii.gz" wins.
  // The name must be longer than the extension plus its dot, so ".gz" matches nothing while "a.gz"
  // matches "gz". Empty extensions never match, and the extension is returned as listed, not in
  // the file's case.
  std::string CustomMimeType::GetExtension(const std::string& path) const
  {
    const std::string name = FileNameOf(path);
    std::string best;
    for (const auto& extension : m_Extensions)
      if (!extension.empty() && extension.size() > best.size() && name.size() > extension.size() + 1 &&
          EndsWithNoCase(name, "." + extension))
        best = extension;
    return best;
  }

  bool CustomMimeType::AppliesTo(const std::string& path) const { return !GetExtension(path).empty(); }

  std::string CustomMimeType::GetFilenameWithoutExtension(const std::string& path) const
  {
    const std::string name = FileNameOf(path);
    const std::string extension = GetExtension(path);
    // Removes the extension and its dot: "Scan.NII.GZ" with "nii.gz" gives "Scan". Without a
    // match, the whole file name without its directory is returned.
    return extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
  }

  CustomMimeType* CustomMimeType::Clone() const { return new CustomMimeType(*this); }

  // Exchanges all four fields member by member.
  void CustomMimeType::Swap(CustomMimeType& other)
  {
    m_Name.swap(other.m_Name);
    m_Category.swap(other.m_Category);
    m_Extensions.swap(other.m_Extensions);
    m_Comment.swap(other.m_Comment);
  }
}
