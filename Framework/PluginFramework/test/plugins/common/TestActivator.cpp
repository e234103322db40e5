/*
 * One activator source shared by the test plug-ins. AXONEL_PLUGIN_ID names the marker service, and
 * AXONEL_TEST_LAZY_THING adds a class that is registered on start.
 */
#include <berryExtensionType.h>
#include <ctkPluginActivator.h>
#include <ctkPluginContext.h>

#include <QObject>

#ifdef AXONEL_TEST_LAZY_THING
class LazyThing : public QObject
{
  Q_OBJECT
};
#endif

// Registers the service "org.example.test.IStarted" named after the plug-in while started.
class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID AXONEL_PLUGIN_IID)
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    m_Marker.setObjectName(AXONEL_PLUGIN_ID);
    // The registration is kept so that stop can withdraw it.
    m_Registration = context->registerService("org.example.test.IStarted", &m_Marker);
#ifdef AXONEL_TEST_LAZY_THING
    // LazyThing becomes constructible by name only after start.
    BERRY_REGISTER_EXTENSION_CLASS(LazyThing, context)
#endif
  }
  void stop(ctkPluginContext*) override { m_Registration.unregister(); }

private:
  QObject m_Marker;
  ctkServiceRegistration m_Registration;
};

#include "TestActivator.moc"
