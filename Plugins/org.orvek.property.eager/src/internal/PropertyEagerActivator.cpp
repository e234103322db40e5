/*
 * Supplies a CTK plugin activator whose start and stop hooks are empty, so activating the plugin
 * does no work.
 */
#include <ctkPluginActivator.h>

#include <QObject>

class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_orvek_property_eager")
  Q_INTERFACES(ctkPluginActivator)

public:
  // The context pointer is ignored, so nothing is registered here and nothing needs releasing in
  // stop.
  void start(ctkPluginContext*) override {}
  void stop(ctkPluginContext*) override {}
};

#include "PropertyEagerActivator.moc"
