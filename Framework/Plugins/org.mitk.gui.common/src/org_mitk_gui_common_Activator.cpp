#include <ctkPluginActivator.h>

#include <QObject>

// The common GUI plug-in: its interfaces live in the framework library; nothing to start.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_mitk_gui_common")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext*) override {}
  void stop(ctkPluginContext*) override {}
};

#include "org_mitk_gui_common_Activator.moc"
