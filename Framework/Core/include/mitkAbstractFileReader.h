#pragma once

#include "mitkAbstractFileIOBase.h"
#include "mitkIFileReader.h"

#include <usGetModuleContext.h>
#include <usServiceRegistration.h>

namespace mitk
{
  class FileReaderRegistry;

  // Base of the framework's readers. A reader declares its mime type and description, may set
  // a ranking and default options, registers itself as a service (RegisterService; this also
  // registers its mime type when none of that name is registered yet) and implements DoRead.
  // The registries hand out a Clone per request; a clone is not registered. Destroying a
  // reader withdraws its services.
  class AbstractFileReader : public IFileReader, public AbstractFileIOBase
  {
  public:
    ~AbstractFileReader() override;

    void SetInput(const std::string& location) override;
    void SetInput(const std::string& location, std::istream* is) override;
    std::string GetInputLocation() const override { return m_Location; }
    std::istream* GetInputStream() const override { return m_Stream; }

    // DoRead; exceptions propagate.
    std::vector<itk::SmartPointer<BaseData>> Read() override;

    // Supported when an input stream is set or the input location is an existing file,
    // otherwise Unsupported.
    ConfidenceLevel GetConfidenceLevel() const override;

    Options GetOptions() const override { return GetOptionsImpl(); }
    us::Any GetOption(const std::string& name) const override { return GetOptionImpl(name); }
    void SetOptions(const Options& options) override { SetOptionsImpl(options); }
    void SetOption(const std::string& name, const us::Any& value) override { SetOptionImpl(name, value); }

    // Registers the reader under mitk::IFileReader with its mime-type name, description and
    // ranking as service properties.
    us::ServiceRegistration<IFileReader> RegisterService(us::ModuleContext* context = us::GetModuleContext());
    void UnregisterService();

  protected:
    AbstractFileReader();
    AbstractFileReader(const CustomMimeType& mimeType, const std::string& description);
    // Copies everything but the input and the registrations.
    AbstractFileReader(const AbstractFileReader& other);

    virtual std::vector<itk::SmartPointer<BaseData>> DoRead() = 0;
    virtual AbstractFileReader* Clone() const = 0;

  private:
    friend class FileReaderRegistry;

    std::string m_Location;
    std::istream* m_Stream = nullptr;
    us::ServiceRegistration<IFileReader> m_Registration;
  };
}
