#pragma once

#include <usModuleActivator.h>

#include <memory>
#include <vector>

namespace mitk
{
  class AbstractFileReader;
  class AbstractFileWriter;
  class CustomMimeType;

  // Starts the framework's own file services: its mime types and the image, raw and surface
  // readers and writers. Started by RuntimeModuleLoader before the first file command.
  class CoreModuleActivator : public us::ModuleActivator
  {
  public:
    CoreModuleActivator();
    ~CoreModuleActivator() override;
    void Load(us::ModuleContext* context) override;
    void Unload(us::ModuleContext* context) override;

  private:
    std::vector<std::unique_ptr<CustomMimeType>> m_MimeTypes;
    std::vector<std::unique_ptr<AbstractFileReader>> m_Readers;
    std::vector<std::unique_ptr<AbstractFileWriter>> m_Writers;
  };
}
