/*
 * Starts a plugin-based Qt application and runs one application that plugins declare by id.
 * Configuration comes from setters and from "--BlueBerry.<name>" command-line options, which are
 * stored as properties and override the setters. run builds the QApplication from a private copy
 * of argv, sets up the preferences file, preloads libraries, installs and starts plugins, and then
 * RunApplication looks up the declared class, creates it and starts it. Failures are printed to
 * stderr and turned into exit codes.
 */
#include "mitkBaseApplication.h"

#include "berryIApplication.h"
#include "berryWorkbench.h"
#include "mitkIPreferences.h"

#include <QmitkVtkOpenGLWidget.h>
#include <berryExtensionType.h>
#include <berryPlatform.h>
#include <ctkPluginFramework.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>

#include <iostream>
#include <vector>

namespace mitk
{
  const QString BaseApplication::PROP_APPLICATION = "blueberry.application";
  const QString BaseApplication::PROP_PLUGIN_DIRS = "blueberry.plugin_dirs";
  const QString BaseApplication::PROP_CLEAN = "blueberry.clean";

  namespace
  {
    class ApplicationContext : public berry::IApplicationContext
    {
    public:
      explicit ApplicationContext(QStringList args) : m_Args(std::move(args)) {}
      QStringList GetArguments() const override { return m_Args; }

    private:
      QStringList m_Args;
    };

    void Report(const QString& message)
    {
      std::cerr << message.toStdString() << std::endl;
    }
  }

  struct BaseApplication::Impl
  {
    // Kept as a member because QApplication holds a reference to argc and can change it when it
    // strips its own options, so it must outlive the QApplication.
    int argc;
    std::vector<QByteArray> argStorage;
    std::vector<char*> argv;
    QString applicationName;
    QString organizationName;
    QString organizationDomain;
    QStringList preloadLibraries;
    QHash<QString, QVariant> properties;

    QStringList PluginDirs() const
    {
      // Paths are separated by ';' with empty entries dropped, so "a;;b" gives the two paths "a"
      // and "b"; with no entries the plugins folder next to the executable is used.
      QStringList dirs = properties.value(PROP_PLUGIN_DIRS).toString().split(';', Qt::SkipEmptyParts);
      if (dirs.isEmpty())
        dirs.push_back(QCoreApplication::applicationDirPath() + "/plugins");
      return dirs;
    }

    // Takes the framework's "--BlueBerry.<name>[=value]" options out of the arguments.
    QStringList TakeFrameworkOptions(const QStringList& args)
    {
      QStringList rest;
      // Starts at 1 to skip the program name, which is therefore left out of the returned list.
      for (int i = 1; i < args.size(); ++i)
      {
        const QString& arg = args[i];
        if (!arg.startsWith("--BlueBerry."))
        {
          rest.push_back(arg);
          continue;
        }
        const QString option = arg.mid(2);
        const int equals = option.indexOf('=');
        // The key drops the leading "--" and is lowercased, so "--BlueBerry.plugin_dirs=x" stores
        // "x" under "blueberry.plugin_dirs", the same key as PROP_PLUGIN_DIRS. A value set on the
        // command line replaces one set through setProperty.
        const QString key = (equals < 0 ? option : option.left(equals)).toLower();
        // An option without '=' is stored as the boolean true, which is how "--BlueBerry.clean"
        // turns on a clean start.
        properties.insert(key, equals < 0 ? QVariant(true) : QVariant(option.mid(equals + 1)));
      }
      return rest;
    }

    void Preload()
    {
      for (const QString& name : preloadLibraries)
      {
        bool loaded = false;
        // The search ends at the first directory that holds the file, whether or not loading it
        // succeeds.
        for (const QString& dir : PluginDirs() + QStringList{QCoreApplication::applicationDirPath()})
        {
          const QString path = QDir(dir).filePath(name + ".so");
          if (!QFileInfo::exists(path))
            continue;
          QLibrary library(path);
          // Makes the library's symbols available to libraries loaded after it.
          library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
          loaded = library.load();
          if (!loaded)
            Report(QString("Cannot preload %1: %2").arg(path, library.errorString()));
          break;
        }
        // When no file was found, or the one found failed to load, the bare name is tried so that
        // the system's own library search applies; a failing file is therefore reported twice.
        if (!loaded)
        {
          QLibrary library(name);
          if (!library.load())
            Report(QString("Cannot preload %1: %2").arg(name, library.errorString()));
        }
      }
    }
  };

  BaseApplication::BaseApplication(int argc, char** argv) : d(std::make_unique<Impl>())
  {
    d->argc = argc;
    // Copies every argument first and takes the pointers only afterwards, because growing
    // argStorage could move the buffers and leave earlier pointers dangling.
    for (int i = 0; i < argc; ++i)
      d->argStorage.emplace_back(argv[i]);
    for (auto& arg : d->argStorage)
      d->argv.push_back(arg.data());
    // argv is null-terminated like the one main receives.
    d->argv.push_back(nullptr);
  }

  BaseApplication::~BaseApplication() = default;

  void BaseApplication::setApplicationName(const QString& name) { d->applicationName = name; }
  QString BaseApplication::getApplicationName() const { return d->applicationName; }
  void BaseApplication::setOrganizationName(const QString& name) { d->organizationName = name; }
  QString BaseApplication::getOrganizationName() const { return d->organizationName; }
  void BaseApplication::setOrganizationDomain(const QString& domain) { d->organizationDomain = domain; }
  void BaseApplication::setPreloadLibraries(const QStringList& libraries) { d->preloadLibraries = libraries; }
  QStringList BaseApplication::getPreloadLibraries() const { return d->preloadLibraries; }
  void BaseApplication::setProperty(const QString& property, const QVariant& value) { d->properties.insert(property, value); }
  QVariant BaseApplication::getProperty(const QString& property) const { return d->properties.value(property); }

  int BaseApplication::run()
  {
    // Names are set before anything reads them, because the AppConfigLocation used below is built
    // from them.
    if (!d->applicationName.isEmpty())
      QCoreApplication::setApplicationName(d->applicationName);
    if (!d->organizationName.isEmpty())
      QCoreApplication::setOrganizationName(d->organizationName);
    if (!d->organizationDomain.isEmpty())
      QCoreApplication::setOrganizationDomain(d->organizationDomain);
    QmitkVtkOpenGLWidget::PrepareApplication();

    int result = EXIT_NO_APPLICATION;
    {
      // The inner block makes the framework stop and the preferences flush while the QApplication
      // still exists, and destroys the QApplication before run returns.
      QApplication application(d->argc, d->argv.data());
      // QApplication::arguments() no longer contains the options Qt removed, such as "-platform
      // offscreen".
      berry::Platform::SetApplicationArgs(d->TakeFrameworkOptions(QApplication::arguments()));
      berry::SetWorkbenchCleanStart(d->properties.value(PROP_CLEAN).toBool());

      const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
      QDir().mkpath(configDir);
      CoreServices::GetPreferencesService()->SetStorageFile(QDir(configDir).filePath("preferences.ini").toStdString());

      d->Preload();
      ctkPluginFramework framework;
      for (const QString& dir : d->PluginDirs())
        framework.installPlugins(dir);
      framework.startEagerPlugins();

      const QString applicationId = d->properties.value(PROP_APPLICATION).toString();
      // The id may be empty or unknown; RunApplication reports either case as EXIT_NO_APPLICATION.
      result = RunApplication(applicationId);

      framework.stop();
      CoreServices::GetPreferencesService()->Flush();
    }
    return result;
  }

  int BaseApplication::RunApplication(const QString& applicationId)
  {
    berry::IConfigurationElement::Pointer run;
    // When several extensions or elements match, the last "run" child found is the one used.
    for (const auto& extension : berry::Platform::GetExtensionRegistry()->GetExtensions("org.blueberry.osgi.applications"))
    {
      if (extension->GetUniqueIdentifier() != applicationId)
        continue;
      for (const auto& application : extension->GetConfigurationElements())
        for (const auto& child : application->GetChildren("run"))
          run = child;
    }
    if (!run)
    {
      Report(QString("No application is declared with the id \"%1\"").arg(applicationId));
      return EXIT_NO_APPLICATION;
    }
    QObject* object = nullptr;
    try
    {
      object = run->CreateExecutableExtension("class");
    }
    catch (const std::exception& e)
    {
      Report(QString("Cannot create the application \"%1\": %2").arg(applicationId, e.what()));
      return EXIT_NO_APPLICATION;
    }
    // An object of the wrong type is deleted directly, because it was never started.
    auto* application = qobject_cast<berry::IApplication*>(object);
    if (!application)
    {
      Report(QString("The class of the application \"%1\" is not an application").arg(applicationId));
      delete object;
      return EXIT_NO_APPLICATION;
    }
    // Stays EXIT_APPLICATION_FAILED only when Start throws; otherwise the code is whatever Start
    // returns, converted to an int.
    int result = EXIT_APPLICATION_FAILED;
    try
    {
      ApplicationContext context(berry::Platform::GetApplicationArgs());
      result = application->Start(&context).toInt();
    }
    catch (const std::exception& e)
    {
      Report(QString("The application \"%1\" failed: %2").arg(applicationId, e.what()));
    }
    // The object is released through the extension type named by the same "class" attribute that
    // created it.
    berry::ExtensionType::destroy(run->GetAttribute("class"), object);
    return result;
  }
}
