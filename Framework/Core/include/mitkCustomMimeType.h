#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace mitk
{
  // A kind of file: a unique name, a category and a comment for file dialogs, and an ordered
  // list of extensions (without the leading dot; several parts allowed, e.g. "nii.gz").
  // Registered as a service (interface mitk::CustomMimeType) with a service ranking; readers
  // and writers name the mime type they handle.
  class CustomMimeType
  {
  public:
    CustomMimeType();
    explicit CustomMimeType(const std::string& name);
    // A complete type in one call: name, dialog category and comment, extensions in order.
    CustomMimeType(const std::string& name, const std::string& category, const std::string& comment,
                   std::initializer_list<const char*> extensions);
    CustomMimeType(const CustomMimeType& other);
    CustomMimeType& operator=(const CustomMimeType& other);
    virtual ~CustomMimeType();

    std::string GetName() const { return m_Name; }
    std::string GetCategory() const { return m_Category; }
    std::vector<std::string> GetExtensions() const { return m_Extensions; }
    std::string GetComment() const { return m_Comment; }

    void SetName(const std::string& name) { m_Name = name; }
    void SetCategory(const std::string& category) { m_Category = category; }
    void SetExtension(const std::string& extension);
    void AddExtension(const std::string& extension);
    void SetComment(const std::string& comment) { m_Comment = comment; }

    // True when the path ends with "." followed by one of the extensions, compared without
    // regard to case (so "brain.NII.GZ" matches "nii.gz"). Subclasses may test the content.
    virtual bool AppliesTo(const std::string& path) const;
    // The longest extension of the list that the path ends with ("" when none does).
    std::string GetExtension(const std::string& path) const;
    // The file name of the path without directory and without the matched extension.
    std::string GetFilenameWithoutExtension(const std::string& path) const;
    // A heap copy of the same class.
    virtual CustomMimeType* Clone() const;

    void Swap(CustomMimeType& other);

  private:
    std::string m_Name;
    std::string m_Category;
    std::vector<std::string> m_Extensions;
    std::string m_Comment;
  };
}
