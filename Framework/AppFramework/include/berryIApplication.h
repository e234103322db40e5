#pragma once

#include <QStringList>
#include <QVariant>
#include <QtPlugin>

namespace berry
{
  // What a running application is given.
  class IApplicationContext
  {
  public:
    virtual ~IApplicationContext() = default;
    // The command-line arguments left after the framework took its own options.
    virtual QStringList GetArguments() const = 0;
  };

  // An application declared under "org.blueberry.osgi.applications" and run by the framework.
  class IApplication
  {
  public:
    static constexpr int EXIT_OK = 0;
    static constexpr int EXIT_RESTART = 23;
    static constexpr int EXIT_RELAUNCH = 24;

    virtual ~IApplication() = default;
    // Runs the application; the result (an int) is the process exit code.
    virtual QVariant Start(IApplicationContext* context) = 0;
    virtual void Stop() = 0;
  };
}

Q_DECLARE_INTERFACE(berry::IApplication, "org.blueberry.IApplication")
