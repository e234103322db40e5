#pragma once

#include "mitkCustomMimeType.h"
#include "mitkIFileIO.h"

#include <usModuleContext.h>
#include <usServiceRegistration.h>

#include <memory>
#include <string>

namespace mitk
{
  // State shared by the abstract reader and writer: mime type, description, ranking, options,
  // and the service registration of the mime type when the object had to register it itself.
  class AbstractFileIOBase
  {
  public:
    const CustomMimeType* GetMimeType() const { return m_MimeType.get(); }
    void SetMimeType(const CustomMimeType& mimeType) { m_MimeType.reset(mimeType.Clone()); }
    std::string GetDescription() const { return m_Description; }
    void SetDescription(const std::string& description) { m_Description = description; }
    // Service ranking of the reader or writer (default 0).
    int GetRanking() const { return m_Ranking; }
    void SetRanking(int ranking) { m_Ranking = ranking; }

    IFileIO::Options GetOptionsImpl() const { return m_Options; }
    us::Any GetOptionImpl(const std::string& name) const;
    void SetOptionsImpl(const IFileIO::Options& options);
    void SetOptionImpl(const std::string& name, const us::Any& value) { m_Options[name] = value; }

  protected:
    AbstractFileIOBase();
    AbstractFileIOBase(const CustomMimeType& mimeType, const std::string& description);
    // Copies mime type, description, ranking and options, not the registrations.
    AbstractFileIOBase(const AbstractFileIOBase& other);
    AbstractFileIOBase& operator=(const AbstractFileIOBase&) = delete;
    virtual ~AbstractFileIOBase();

    // Options every copy starts with; options already set keep their value.
    void SetDefaultOptions(const IFileIO::Options& options);
    IFileIO::Options GetDefaultOptions() const { return m_DefaultOptions; }

    // Registers a copy of the mime type when no mime type of that name is registered yet.
    void RegisterMimeTypeIfMissing(us::ModuleContext* context);
    void UnregisterMimeType();

  private:
    std::unique_ptr<CustomMimeType> m_MimeType;
    std::string m_Description;
    int m_Ranking = 0;
    IFileIO::Options m_Options;
    IFileIO::Options m_DefaultOptions;
    std::unique_ptr<CustomMimeType> m_RegisteredMimeType;
    us::ServiceRegistration<CustomMimeType> m_MimeTypeRegistration;
  };
}
