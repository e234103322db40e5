/*
 * Registers a marker service when the plug-in starts and unregisters it on stop, so other code can
 * tell whether this plug-in has started.
 */
#include <ctkPluginActivator.h>
#include <ctkPluginContext.h>

#include <QObject>

class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_example_test_appeager")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    m_Registration = context->registerService("org.example.test.IEagerStarted", &m_Marker);
  }
  void stop(ctkPluginContext*) override { m_Registration.unregister(); }

private:
  QObject m_Marker;
  ctkServiceRegistration m_Registration;
};

#include "TestEager.moc"
