/*
 * Base for file readers: keeps the input location and an optional stream, forwards Read to DoRead,
 * and publishes itself as an IFileReader service carrying its mime type name, description and
 * ranking. Registering also registers the mime type if no service of that name exists, and the
 * destructor undoes both registrations.
 */
#include "mitkAbstractFileReader.h"

#include "mitkException.h"

#include <usServiceConstants.h>

#include <filesystem>

namespace mitk
{
  AbstractFileReader::AbstractFileReader() = default;

  AbstractFileReader::AbstractFileReader(const CustomMimeType& mimeType, const std::string& description)
    : AbstractFileIOBase(mimeType, description)
  {
  }

  AbstractFileReader::AbstractFileReader(const AbstractFileReader& other)
    : IFileReader(), AbstractFileIOBase(other)
  {
  }

  AbstractFileReader::~AbstractFileReader() { UnregisterService(); }

  void AbstractFileReader::SetInput(const std::string& location)
  {
    m_Location = location;
    // Clearing the stream makes GetConfidenceLevel judge the location as a file path.
    m_Stream = nullptr;
  }

  void AbstractFileReader::SetInput(const std::string& location, std::istream* is)
  {
    m_Location = location;
    m_Stream = is;
  }

  std::vector<itk::SmartPointer<BaseData>> AbstractFileReader::Read() { return DoRead(); }

  IFileIO::ConfidenceLevel AbstractFileReader::GetConfidenceLevel() const
  {
    // With a stream the reader claims support without looking at the data; otherwise only an
    // existing regular file counts, and the error_code overload turns a bad path into Unsupported
    // instead of an exception.
    if (m_Stream)
      return Supported;
    std::error_code error;
    return std::filesystem::is_regular_file(m_Location, error) ? Supported : Unsupported;
  }

  us::ServiceRegistration<IFileReader> AbstractFileReader::RegisterService(us::ModuleContext* context)
  {
    if (!context)
      mitkThrow() << "Cannot register the reader \"" << GetDescription() << "\": no module context";
    // A second call returns the existing registration instead of registering again.
    if (m_Registration)
      return m_Registration;
    RegisterMimeTypeIfMissing(context);
    us::ServiceProperties properties;
    properties[PROP_MIMETYPE()] = GetMimeType()->GetName();
    properties[PROP_DESCRIPTION()] = GetDescription();
    properties[us::ServiceConstants::SERVICE_RANKING()] = GetRanking();
    m_Registration = context->RegisterService<IFileReader>(this, properties);
    return m_Registration;
  }

  void AbstractFileReader::UnregisterService()
  {
    m_Registration.Unregister();
    m_Registration = us::ServiceRegistration<IFileReader>();
    UnregisterMimeType();
  }
}
