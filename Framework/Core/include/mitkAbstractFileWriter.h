#pragma once

#include "mitkAbstractFileIOBase.h"
#include "mitkIFileWriter.h"

#include <usGetModuleContext.h>
#include <usServiceRegistration.h>

namespace mitk
{
  class FileWriterRegistry;

  // Base of the framework's writers. A writer declares the class name of the data it handles
  // (matched against the class hierarchy of the data to write), its mime type and description,
  // registers itself as a service and implements Write. The registries hand out a Clone per
  // request; a clone is not registered. Destroying a writer withdraws its services.
  class AbstractFileWriter : public IFileWriter, public AbstractFileIOBase
  {
  public:
    ~AbstractFileWriter() override;

    void SetInput(const BaseData* data) override { m_Input = data; }
    const BaseData* GetInput() const override { return m_Input; }
    void SetOutputLocation(const std::string& location) override;
    std::string GetOutputLocation() const override { return m_Location; }
    void SetOutputStream(const std::string& location, std::ostream* os) override;
    std::ostream* GetOutputStream() const override { return m_Stream; }

    // Supported when the input's class hierarchy contains the base data type, otherwise
    // Unsupported.
    ConfidenceLevel GetConfidenceLevel() const override;

    std::string GetBaseDataType() const { return m_BaseDataType; }

    Options GetOptions() const override { return GetOptionsImpl(); }
    us::Any GetOption(const std::string& name) const override { return GetOptionImpl(name); }
    void SetOptions(const Options& options) override { SetOptionsImpl(options); }
    void SetOption(const std::string& name, const us::Any& value) override { SetOptionImpl(name, value); }

    // Registers the writer under mitk::IFileWriter with its base data type, mime-type name,
    // description and ranking as service properties.
    us::ServiceRegistration<IFileWriter> RegisterService(us::ModuleContext* context = us::GetModuleContext());
    void UnregisterService();

  protected:
    AbstractFileWriter(const std::string& baseDataType);
    AbstractFileWriter(const std::string& baseDataType, const CustomMimeType& mimeType,
                       const std::string& description);
    // Copies everything but input, output and registrations.
    AbstractFileWriter(const AbstractFileWriter& other);

    void SetBaseDataType(const std::string& baseDataType) { m_BaseDataType = baseDataType; }
    virtual AbstractFileWriter* Clone() const = 0;

  private:
    friend class FileWriterRegistry;

    std::string m_BaseDataType;
    BaseData::ConstPointer m_Input;
    std::string m_Location;
    std::ostream* m_Stream = nullptr;
    us::ServiceRegistration<IFileWriter> m_Registration;
  };
}
