/*
 * Base for file writers of one data type: keeps the output location and an optional stream, judges
 * support by the input's class names, and publishes itself as an IFileWriter service with its data
 * type, mime type name, description and ranking. Registering also registers the mime type if no
 * service of that name exists, and the destructor undoes both registrations.
 */
#include "mitkAbstractFileWriter.h"

#include "mitkException.h"

#include <usServiceConstants.h>

#include <algorithm>

namespace mitk
{
  AbstractFileWriter::AbstractFileWriter(const std::string& baseDataType) : m_BaseDataType(baseDataType) {}

  AbstractFileWriter::AbstractFileWriter(const std::string& baseDataType, const CustomMimeType& mimeType,
                                         const std::string& description)
    : AbstractFileIOBase(mimeType, description), m_BaseDataType(baseDataType)
  {
  }

  AbstractFileWriter::AbstractFileWriter(const AbstractFileWriter& other)
    : IFileWriter(), AbstractFileIOBase(other), m_BaseDataType(other.m_BaseDataType)
  {
  }

  AbstractFileWriter::~AbstractFileWriter() { UnregisterService(); }

  void AbstractFileWriter::SetOutputLocation(const std::string& location)
  {
    m_Location = location;
    m_Stream = nullptr;
  }

  void AbstractFileWriter::SetOutputStream(const std::string& location, std::ostream* os)
  {
    m_Location = location;
    m_Stream = os;
  }

  IFileIO::ConfidenceLevel AbstractFileWriter::GetConfidenceLevel() const
  {
    // Without an input there is nothing to write, so the answer is Unsupported.
    if (!m_Input)
      return Unsupported;
    const auto hierarchy = m_Input->GetClassHierarchy();
    // Supported only when the input's class hierarchy names m_BaseDataType: a writer built for
    // "Surface" accepts any input whose hierarchy lists "Surface".
    return std::find(hierarchy.begin(), hierarchy.end(), m_BaseDataType) != hierarchy.end() ? Supported
                                                                                            : Unsupported;
  }

  us::ServiceRegistration<IFileWriter> AbstractFileWriter::RegisterService(us::ModuleContext* context)
  {
    if (!context)
      mitkThrow() << "Cannot register the writer \"" << GetDescription() << "\": no module context";
    if (m_Registration)
      return m_Registration;
    RegisterMimeTypeIfMissing(context);
    us::ServiceProperties properties;
    // Unlike the reader, the writer also publishes the data type it accepts.
    properties[PROP_BASEDATA_TYPE()] = m_BaseDataType;
    properties[PROP_MIMETYPE()] = GetMimeType()->GetName();
    properties[PROP_DESCRIPTION()] = GetDescription();
    properties[us::ServiceConstants::SERVICE_RANKING()] = GetRanking();
    m_Registration = context->RegisterService<IFileWriter>(this, properties);
    return m_Registration;
  }

  void AbstractFileWriter::UnregisterService()
  {
    // The handle is reset after unregistering, so a later RegisterService registers anew instead
    // of returning the old handle.
    m_Registration.Unregister();
    m_Registration = us::ServiceRegistration<IFileWriter>();
    UnregisterMimeType();
  }
}
