#include <berryExtensionType.h>
#include <berryIApplication.h>
#include <ctkPluginActivator.h>
#include <ctkPluginContext.h>

#include <QCoreApplication>
#include <QObject>

// Exit code 40 + the number of arguments it was given; 97 when the application name was not
// set, 98 when the eager plug-in had not started, 99 when a framework option came through.
class TestApplication : public QObject, public berry::IApplication
{
  Q_OBJECT
  Q_INTERFACES(berry::IApplication)

public:
  static ctkPluginContext* Context;

  QVariant Start(berry::IApplicationContext* context) override
  {
    const QStringList args = context->GetArguments();
    for (const QString& arg : args)
      if (arg.startsWith("--BlueBerry."))
        return 99;
    if (!Context || !Context->getServiceReference("org.example.test.IEagerStarted"))
      return 98;
    if (QCoreApplication::applicationName() != "AxonelTestApp")
      return 97;
    return 40 + static_cast<int>(args.size());
  }
  void Stop() override {}
};

ctkPluginContext* TestApplication::Context = nullptr;

class PluginActivator : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org_example_test_app")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    TestApplication::Context = context;
    BERRY_REGISTER_EXTENSION_CLASS(TestApplication, context)
  }
  void stop(ctkPluginContext*) override { TestApplication::Context = nullptr; }
};

#include "TestApplication.moc"
