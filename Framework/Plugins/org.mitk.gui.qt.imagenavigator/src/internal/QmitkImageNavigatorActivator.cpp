/*
 * Registers the image navigator view class with the extension registry when the plugin starts, so
 * the workbench can create the view; stopping does nothing.
 */
#include "QmitkImageNavigatorView.h"

#include <berryExtensionType.h>
#include <ctkPluginActivator.h>

#include <QObject>

class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_mitk_gui_qt_imagenavigator")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override { BERRY_REGISTER_EXTENSION_CLASS(QmitkImageNavigatorView, context) }
  void stop(ctkPluginContext*) override {}
};

#include "QmitkImageNavigatorActivator.moc"
