#pragma once

#include <ctkPluginActivator.h>

#include <QObject>

// Registers the data manager's common actions as extension classes.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_orvek_common_view")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;
};
