#pragma once

#include "ctkPlugin.h"
#include "ctkPluginContext.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Installs the plug-ins of a folder and starts them. A plug-in is the library
// lib<id with '_' for '.'>.so; loading it registers its Qt resources, among them
// ":/<id>/META-INF/MANIFEST.MF" and, optionally, ":/<id>/plugin.xml", whose extensions go to
// the extension registry. Plug-ins are kept in an order where each follows the plug-ins it
// requires. Eager plug-ins ("Plugin-ActivationPolicy: eager") start at once; the others start
// on first use (an extension class of theirs is created, or start() is called). One framework
// per process; libraries stay loaded until the process ends, their extensions are withdrawn
// when the framework is destroyed.
class ctkPluginFramework
{
public:
  ctkPluginFramework();
  ~ctkPluginFramework();

  // The running framework, or null.
  static ctkPluginFramework* instance();

  // Installs every plug-in library of the folder not installed yet; returns the new ones in
  // dependency order. Libraries that fail to load or carry no manifest are skipped and
  // logged; so are plug-ins whose required plug-ins are missing (they stay INSTALLED).
  QList<ctkPlugin*> installPlugins(const QString& folder);
  // Installs one library file.
  ctkPlugin* installPlugin(const QString& libraryPath);

  // Starts the eager plug-ins in dependency order.
  void startEagerPlugins();

  // Stops the started plug-ins, last started first.
  void stop();

  ctkPlugin* getPlugin(const QString& symbolicName) const;
  // Installed plug-ins in dependency order.
  QList<ctkPlugin*> getPlugins() const;
  // Symbolic names in the order the plug-ins were started.
  QStringList getStartOrder() const { return m_StartOrder; }

  // The framework's own context (services of the framework itself).
  ctkPluginContext* getPluginContext() const { return m_Context.get(); }

  // Errors met while installing or starting, in order.
  QStringList getErrors() const { return m_Errors; }

  // Parses manifest text ("Key: value" lines; a line starting with a blank continues the
  // previous value). Unknown keys are kept.
  static QHash<QString, QString> parseManifest(const QByteArray& text);

private:
  friend class ctkPlugin;
  void reportError(const QString& message);
  void sortByRequirements();
  void pluginStarted(ctkPlugin* plugin);

  std::vector<std::unique_ptr<ctkPlugin>> m_Plugins;
  std::unique_ptr<ctkPluginContext> m_Context;
  QStringList m_StartOrder;
  QStringList m_Errors;
};
