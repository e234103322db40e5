#pragma once

#include <ctkPluginActivator.h>

#include <QObject>

// Registers the fiber analysis view and the data manager's fiber, region and image entries as
// extension classes; keeps no context and starts no service.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_orvek_axonel_view")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override;
  void stop(ctkPluginContext* context) override;
};
