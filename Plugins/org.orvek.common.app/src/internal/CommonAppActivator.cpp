/*
 * Plug-in activator whose start registers CommonPerspective as an extension class with the plug-in
 * context; stop does nothing.
 */
#include "CommonPerspective.h"

#include <berryExtensionType.h>
#include <ctkPluginActivator.h>

#include <QObject>

class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_orvek_common_app")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    BERRY_REGISTER_EXTENSION_CLASS(CommonPerspective, context)
  }
  void stop(ctkPluginContext*) override {}
};

#include "CommonAppActivator.moc"
