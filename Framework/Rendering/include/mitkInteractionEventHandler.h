#pragma once

#include "mitkEventConfig.h"

#include <itkObject.h>
#include <mitkCommon.h>

namespace mitk
{
  class InteractionEvent;

  // Holds the event configuration that translates user events into event variant names.
  class InteractionEventHandler : public itk::Object
  {
  public:
    mitkClassMacroItkParent(InteractionEventHandler, itk::Object);

    // Replaces the configuration by the file's; false (configuration unchanged) when it cannot be read.
    bool SetEventConfig(const std::string& fileName, const std::string& moduleName = "MitkCore");
    bool SetEventConfig(const EventConfig& config);
    // Adds the file's variants to the current configuration.
    bool AddEventConfig(const std::string& fileName, const std::string& moduleName = "MitkCore");
    const EventConfig& GetEventConfig() const { return m_EventConfig; }

  protected:
    InteractionEventHandler() = default;
    ~InteractionEventHandler() override = default;

    std::vector<std::string> GetEventVariants(const InteractionEvent* event) const
    {
      return m_EventConfig.GetMatchingVariants(event);
    }

    // Called when the configuration changed.
    virtual void ConfigurationChanged() {}

  private:
    EventConfig m_EventConfig;
  };
}
