#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace mitk
{
  // The framework's application object. run() creates the QApplication (with the render
  // windows' surface format), loads the preload libraries, installs the plug-ins of the
  // "plugins" folder beside the program, starts the eager ones, creates the application
  // declared under "org.blueberry.osgi.applications" with the id PROP_APPLICATION, runs it and
  // returns its exit code. Framework options on the command line:
  //   --BlueBerry.application=<id>       overrides PROP_APPLICATION
  //   --BlueBerry.plugin_dirs=<dir>[;..] plug-in folders instead of "plugins" beside the program
  //   --BlueBerry.clean                  starts without the stored window layout
  // Qt's own options go to the QApplication; the remaining arguments go to the application
  // (berry::Platform::GetApplicationArgs).
  class BaseApplication
  {
  public:
    static const QString PROP_APPLICATION;   // "blueberry.application"
    static const QString PROP_PLUGIN_DIRS;   // "blueberry.plugin_dirs"
    static const QString PROP_CLEAN;         // "blueberry.clean"

    // Exit codes of run() when no application runs.
    static constexpr int EXIT_NO_APPLICATION = 2;
    static constexpr int EXIT_APPLICATION_FAILED = 3;

    BaseApplication(int argc, char** argv);
    ~BaseApplication();
    BaseApplication(const BaseApplication&) = delete;
    BaseApplication& operator=(const BaseApplication&) = delete;

    void setApplicationName(const QString& name);
    QString getApplicationName() const;
    void setOrganizationName(const QString& name);
    QString getOrganizationName() const;
    void setOrganizationDomain(const QString& domain);
    // Libraries loaded before the plug-ins are installed ("lib<name>.so" from the plug-in
    // folders or the library path).
    void setPreloadLibraries(const QStringList& libraries);
    QStringList getPreloadLibraries() const;

    void setProperty(const QString& property, const QVariant& value);
    QVariant getProperty(const QString& property) const;

    int run();

  private:
    int RunApplication(const QString& applicationId);

    struct Impl;
    std::unique_ptr<Impl> d;
  };
}
