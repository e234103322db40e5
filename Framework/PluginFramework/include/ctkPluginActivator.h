#pragma once

#include <QtPlugin>

class ctkPluginContext;

// Started and stopped by the plug-in framework. Each plug-in library exports one activator
// as its Qt plug-in instance (class PluginActivator, IID = the plug-in id with '_' for '.').
class ctkPluginActivator
{
public:
  virtual ~ctkPluginActivator() = default;
  virtual void start(ctkPluginContext* context) = 0;
  virtual void stop(ctkPluginContext* context) = 0;
};

Q_DECLARE_INTERFACE(ctkPluginActivator, "org.commontk.pluginfw.pluginactivator")
