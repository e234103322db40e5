/*
 * Holds what readers and writers share: a mime type owned by this object, a description, a ranking
 * and two option maps. It registers a clone of the mime type as a service only when no service of
 * that name exists yet, and it undoes that registration on destruction. Options passed to
 * SetOptionsImpl overwrite existing entries, while defaults only fill gaps.
 */
#include "mitkAbstractFileIOBase.h"

namespace mitk
{
  AbstractFileIOBase::AbstractFileIOBase() : m_MimeType(new CustomMimeType()) {}

  AbstractFileIOBase::AbstractFileIOBase(const CustomMimeType& mimeType, const std::string& description)
    : m_MimeType(mimeType.Clone()), m_Description(description)
  {
  }

  // The copy clones the mime type instead of sharing it and does not take over the mime type
  // registration, so it starts unregistered.
  AbstractFileIOBase::AbstractFileIOBase(const AbstractFileIOBase& other)
    : m_MimeType(other.m_MimeType ? other.m_MimeType->Clone() : new CustomMimeType()),
      m_Description(other.m_Description),
      m_Ranking(other.m_Ranking),
      m_Options(other.m_Options),
      m_DefaultOptions(other.m_DefaultOptions)
  {
  }

  AbstractFileIOBase::~AbstractFileIOBase() { UnregisterMimeType(); }

  us::Any AbstractFileIOBase::GetOptionImpl(const std::string& name) const
  {
    const auto it = m_Options.find(name);
    return it == m_Options.end() ? us::Any() : it->second;
  }

  void AbstractFileIOBase::SetOptionsImpl(const IFileIO::Options& options)
  {
    for (const auto& option : options)
      m_Options[option.first] = option.second;
  }

  void AbstractFileIOBase::SetDefaultOptions(const IFileIO::Options& options)
  {
    m_DefaultOptions = options;
    // insert keeps an existing entry, so an option set before the defaults keeps its value.
    for (const auto& option : options)
      m_Options.insert(option);
  }

  void AbstractFileIOBase::RegisterMimeTypeIfMissing(us::ModuleContext* context)
  {
    // Returns early when there is no context, no named mime type, or a registration made earlier
    // by this object.
    if (!context || !m_MimeType || m_MimeType->GetName().empty() || m_MimeTypeRegistration)
      return;
    for (const auto& reference : context->GetServiceReferences<CustomMimeType>())
      if (const CustomMimeType* registered = context->GetService(reference))
        if (registered->GetName() == m_MimeType->GetName())
          return;
    // A separate clone is registered, so the service object does not depend on m_MimeType.
    m_RegisteredMimeType.reset(m_MimeType->Clone());
    m_MimeTypeRegistration = context->RegisterService<CustomMimeType>(m_RegisteredMimeType.get());
  }

  void AbstractFileIOBase::UnregisterMimeType()
  {
    m_MimeTypeRegistration.Unregister();
    m_MimeTypeRegistration = us::ServiceRegistration<CustomMimeType>();
    m_RegisteredMimeType.reset();
  }
}
