#include <ctkPluginActivator.h>

#include <QObject>

// The common Qt GUI plug-in: the view bases live in the framework library; nothing to start.
// View plug-ins require it so that they start after the workbench's GUI plug-ins.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_mitk_gui_qt_common")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext*) override {}
  void stop(ctkPluginContext*) override {}
};

#include "org_mitk_gui_qt_common_Activator.moc"
