/*
 * Drives one plug-in through its states. start() resolves the plug-in, starts its required
 * plug-ins recursively, takes the activator from the loaded library and calls its start with a
 * context created once and kept. stop() calls the activator's stop and withdraws the plug-in's
 * services. Each failure is reported through the framework and leaves the plug-in RESOLVED, so
 * starting can be tried again.
 */
#include "ctkPlugin.h"

#include "ctkPluginActivator.h"
#include "ctkPluginContext.h"
#include "ctkPluginFramework.h"
#include "ctkServiceRegistry.h"

#include <QPluginLoader>

#include <exception>

ctkPlugin::ctkPlugin(ctkPluginFramework* framework, const QString& symbolicName, const QString& location)
  : m_Framework(framework), m_SymbolicName(symbolicName), m_Location(location)
{
}

ctkPlugin::~ctkPlugin() = default;

bool ctkPlugin::isEager() const
{
  return m_Headers.value("Plugin-ActivationPolicy").trimmed().compare("eager", Qt::CaseInsensitive) == 0;
}

bool ctkPlugin::start()
{
  // Returning true for STARTING ends the recursion when two plug-ins require each other.
  if (m_State == ACTIVE || m_State == STARTING)
    return true;
  if (m_State == INSTALLED)
  {
    // Only checks that the required plug-ins are installed; whether they can start is found out in
    // the loop below.
    for (const QString& required : m_Required)
      if (!m_Framework->getPlugin(required))
      {
        m_Framework->reportError(
          QString("Plug-in %1 cannot start: required plug-in %2 is not installed").arg(m_SymbolicName, required));
        return false;
      }
    m_State = RESOLVED;
  }
  m_State = STARTING;
  for (const QString& required : m_Required)
  {
    ctkPlugin* plugin = m_Framework->getPlugin(required);
    if (!plugin || !plugin->start())
    {
      m_Framework->reportError(
        QString("Plug-in %1 cannot start: required plug-in %2 did not start").arg(m_SymbolicName, required));
      m_State = RESOLVED;
      return false;
    }
  }
  QObject* instance = m_Loader ? m_Loader->instance() : nullptr;
  // The library's Qt plug-in instance must implement the activator interface, or the cast yields
  // null.
  m_Activator = qobject_cast<ctkPluginActivator*>(instance);
  if (!m_Activator)
  {
    m_Framework->reportError(QString("Plug-in %1 has no activator: %2")
                               .arg(m_SymbolicName, m_Loader ? m_Loader->errorString() : QString("no library")));
    m_State = RESOLVED;
    return false;
  }
  if (!m_Context)
    m_Context = std::make_unique<ctkPluginContext>(this);
  try
  {
    m_Activator->start(m_Context.get());
  }
  catch (const std::exception& e)
  {
    m_Framework->reportError(QString("Plug-in %1 failed to start: %2").arg(m_SymbolicName, e.what()));
    // Services the activator registered before throwing are withdrawn, so a failed start leaves
    // none behind.
    ctkServiceRegistry::instance().removeAll(this);
    m_State = RESOLVED;
    return false;
  }
  m_State = ACTIVE;
  // Recording the start lets the framework stop plug-ins in reverse order.
  m_Framework->pluginStarted(this);
  return true;
}

void ctkPlugin::stop()
{
  if (m_State != ACTIVE)
    return;
  m_State = STOPPING;
  try
  {
    m_Activator->stop(m_Context.get());
  }
  catch (const std::exception& e)
  {
    m_Framework->reportError(QString("Plug-in %1 failed to stop: %2").arg(m_SymbolicName, e.what()));
  }
  // Services are withdrawn even when the activator's stop threw.
  ctkServiceRegistry::instance().removeAll(this);
  m_State = RESOLVED;
}
