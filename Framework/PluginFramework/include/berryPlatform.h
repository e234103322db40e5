#pragma once

#include "berryIExtensionRegistry.h"

#include <QStringList>

class ctkPlugin;

namespace berry
{
  // Process-wide access to the extension registry and the application's arguments.
  class Platform
  {
  public:
    static IExtensionRegistry* GetExtensionRegistry();

    // The installed plug-in of that id, or null.
    static ctkPlugin* GetPlugin(const QString& symbolicName);

    // Arguments left to the application after the framework took its own options.
    static QStringList GetApplicationArgs();
    static void SetApplicationArgs(const QStringList& args);

    Platform() = delete;
  };
}
