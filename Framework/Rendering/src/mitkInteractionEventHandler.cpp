/*
 * Swaps or extends the handler's event configuration. Each load goes into a local EventConfig
 * first, so a failed load leaves m_EventConfig unchanged, and ConfigurationChanged runs only after
 * a successful store.
 */
#include "mitkInteractionEventHandler.h"

bool mitk::InteractionEventHandler::SetEventConfig(const std::string& fileName, const std::string& moduleName)
{
  EventConfig config;
  if (!config.Load(fileName, moduleName))
    return false;
  m_EventConfig = config;
  ConfigurationChanged();
  return true;
}

bool mitk::InteractionEventHandler::SetEventConfig(const EventConfig& config)
{
  m_EventConfig = config;
  ConfigurationChanged();
  return true;
}

bool mitk::InteractionEventHandler::AddEventConfig(const std::string& fileName, const std::string& moduleName)
{
  // The load starts from a copy of the current configuration rather than an empty one.
  EventConfig config = m_EventConfig;
  if (!config.Load(fileName, moduleName))
    return false;
  m_EventConfig = config;
  ConfigurationChanged();
  return true;
}
