#include <ctkPluginActivator.h>

#include <QObject>

// The extended workbench plug-in: its window advisor is used by linking the library.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_mitk_gui_qt_ext")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext*) override {}
  void stop(ctkPluginContext*) override {}
};

#include "QmitkExtActivator.moc"
