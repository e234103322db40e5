#pragma once

#include <ctkPluginActivator.h>

#include <QObject>

// Registers the real-time tractography view's class with the workbench.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_orvek_axonel_rtt_view")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;
};
