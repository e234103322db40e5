/*
 * Declares the plug-in activator whose static inst points at the live instance; it serves as the
 * workbench advisor's activator type.
 */
#pragma once

#include <berryAbstractUICTKPlugin.h>

// Activator of the product's application plug-in.
class PluginActivator : public berry::AbstractUICTKPlugin
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_orvek_axonel_app")

public:
  PluginActivator();
  ~PluginActivator() override;

  void start(ctkPluginContext* context) override;

  static PluginActivator* inst;
};
