#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QPluginLoader;
class ctkPluginActivator;
class ctkPluginContext;
class ctkPluginFramework;

// One installed plug-in: its library, manifest headers and state.
class ctkPlugin
{
public:
  enum State
  {
    INSTALLED,  // library loaded, manifest and extensions read
    RESOLVED,   // every required plug-in is installed
    STARTING,
    ACTIVE,
    STOPPING
  };

  ~ctkPlugin();

  QString getSymbolicName() const { return m_SymbolicName; }
  QString getLocation() const { return m_Location; }
  State getState() const { return m_State; }
  // Manifest headers (Plugin-Name, Plugin-Version, Require-Plugin, ...).
  QHash<QString, QString> getHeaders() const { return m_Headers; }
  QStringList getRequiredPlugins() const { return m_Required; }
  bool isEager() const;

  // Starts the required plug-ins, then this one (constructs its activator and calls start).
  // Returns false and logs why when it cannot start. Starting an active plug-in does nothing.
  bool start();
  void stop();

  // Null until the plug-in started.
  ctkPluginContext* getPluginContext() const { return m_Context.get(); }
  ctkPluginActivator* getActivator() const { return m_Activator; }

private:
  friend class ctkPluginFramework;
  ctkPlugin(ctkPluginFramework* framework, const QString& symbolicName, const QString& location);

  ctkPluginFramework* m_Framework;
  QString m_SymbolicName;
  QString m_Location;
  QHash<QString, QString> m_Headers;
  QStringList m_Required;
  State m_State = INSTALLED;
  std::unique_ptr<QPluginLoader> m_Loader;
  std::unique_ptr<ctkPluginContext> m_Context;
  ctkPluginActivator* m_Activator = nullptr;
};
