/*
 * Activator of a lazy test plug-in. On start it registers a marker named after the plug-in and
 * makes LazyThing constructible by name; on stop it unregisters the marker.
 */
#include <berryExtensionType.h>
#include <ctkPluginActivator.h>
#include <ctkPluginContext.h>

#include <QObject>

class LazyThing : public QObject
{
  Q_OBJECT
};

class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_axonel_test_lazy")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    m_Marker.setObjectName("org.axonel.test.lazy");
    m_Registration = context->registerService("org.axonel.test.IStarted", &m_Marker);
    BERRY_REGISTER_EXTENSION_CLASS(LazyThing, context)
  }
  void stop(ctkPluginContext*) override { m_Registration.unregister(); }

private:
  QObject m_Marker;
  ctkServiceRegistration m_Registration;
};

#include "TestActivator.moc"
