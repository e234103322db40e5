/*
 * Implements the plug-in framework. Installing a folder loads each lib*.so and checks that its Qt
 * IID, resource folder and manifest agree on one id, then records the headers and requirements. It
 * re-sorts all plug-ins so requirements come first, feeds plugin.xml resources to the extension
 * registry and marks plug-ins with unmet requirements back to INSTALLED. The first framework
 * constructed becomes the instance that Platform reaches. pluginStarted records the start order,
 * which stop() and the destructor walk in reverse.
 */
#include "ctkPluginFramework.h"

#include "berryPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QtDebug>

#include <algorithm>
#include <functional>
#include <set>

namespace
{
  // Set by the first framework constructed and cleared by its destructor; frameworks constructed
  // while it is set never become the instance.
  ctkPluginFramework* g_Instance = nullptr;

  QByteArray ReadResource(const QString& path)
  {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The resource folder ":/<id>" whose id, with '_' for '.', is the library's stem.
  QString FindPluginId(const QString& stem)
  {
    // Scans the top-level folders of the whole resource tree, e.g. the folder org.mitk.core
    // matches the stem org_mitk_core when it holds a manifest.
    const QStringList roots = QDir(":/").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& root : roots)
    {
      QString mangled = root;
      mangled.replace('.', '_');
      if (mangled == stem && QFile::exists(":/" + root + "/META-INF/MANIFEST.MF"))
        return root;
    }
    return QString();
  }

  QStringList ParseRequirements(const QString& value)
  {
    QStringList result;
    // Entries split on commas and drop parameters after ';', e.g. "a.b;resolution:=optional, c"
    // gives ["a.b", "c"].
    for (QString entry : value.split(',', Qt::SkipEmptyParts))
    {
      entry = entry.section(';', 0, 0).trimmed();
      if (!entry.isEmpty())
        result.push_back(entry);
    }
    return result;
  }
}

ctkPluginFramework::ctkPluginFramework() : m_Context(std::make_unique<ctkPluginContext>(nullptr))
{
  if (!g_Instance)
    g_Instance = this;
}

ctkPluginFramework::~ctkPluginFramework()
{
  // Plug-ins are stopped before their extensions are withdrawn from the registry.
  stop();
  for (const auto& plugin : m_Plugins)
    berry::Platform::GetExtensionRegistry()->RemoveContributions(plugin->getSymbolicName());
  if (g_Instance == this)
    g_Instance = nullptr;
}

ctkPluginFramework* ctkPluginFramework::instance()
{
  return g_Instance;
}

QHash<QString, QString> ctkPluginFramework::parseManifest(const QByteArray& text)
{
  QHash<QString, QString> headers;
  QString lastKey;
  // A continuation line is trimmed and appended without a separator, e.g. "Require-Plugin: a,"
  // followed by " b" gives "a,b".
  for (const QString& rawLine : QString::fromUtf8(text).split('\n'))
  {
    QString line = rawLine;
    if (line.endsWith('\r'))
      line.chop(1);
    if (line.trimmed().isEmpty())
      continue;
    if ((line.startsWith(' ') || line.startsWith('\t')) && !lastKey.isEmpty())
    {
      headers[lastKey] += line.trimmed();
      continue;
    }
    const int colon = line.indexOf(':');
    // Lines with no colon, or starting with one, are skipped; splitting at the first colon lets
    // values contain colons.
    if (colon <= 0)
      continue;
    lastKey = line.left(colon).trimmed();
    headers[lastKey] = line.mid(colon + 1).trimmed();
  }
  return headers;
}

void ctkPluginFramework::reportError(const QString& message)
{
  qWarning().noquote() << message;
  m_Errors.push_back(message);
}

ctkPlugin* ctkPluginFramework::installPlugin(const QString& libraryPath)
{
  const QFileInfo info(libraryPath);
  // The file libfoo_bar.so has the complete base name libfoo_bar; dropping "lib" gives foo_bar,
  // which the IID and the mangled resource id must equal.
  QString stem = info.completeBaseName();
  if (stem.startsWith("lib"))
    stem = stem.mid(3);
  auto loader = std::make_unique<QPluginLoader>(info.absoluteFilePath());
  if (!loader->load())
  {
    reportError(QString("Cannot load plug-in library %1: %2").arg(libraryPath, loader->errorString()));
    return nullptr;
  }
  const QString iid = loader->metaData().value("IID").toString();
  if (iid != stem)
  {
    reportError(QString("Plug-in library %1 declares the interface id '%2', expected '%3'").arg(libraryPath, iid, stem));
    return nullptr;
  }
  const QString id = FindPluginId(stem);
  if (id.isEmpty())
  {
    reportError(QString("Plug-in library %1 has no manifest resource").arg(libraryPath));
    return nullptr;
  }
  const auto headers = parseManifest(ReadResource(":/" + id + "/META-INF/MANIFEST.MF"));
  const QString symbolicName = headers.value("Plugin-SymbolicName");
  if (symbolicName != id)
  {
    reportError(QString("Plug-in library %1: the manifest names '%2', the resources '%3'").arg(libraryPath, symbolicName, id));
    return nullptr;
  }
  // A library with an already installed id is rejected; installing the same file again returns
  // null without an error, so installPlugins can run on a folder again.
  if (ctkPlugin* existing = getPlugin(id))
  {
    if (existing->getLocation() != info.absoluteFilePath())
      reportError(QString("Plug-in %1 is already installed from %2").arg(id, existing->getLocation()));
    return nullptr;
  }
  std::unique_ptr<ctkPlugin> plugin(new ctkPlugin(this, id, info.absoluteFilePath()));
  plugin->m_Headers = headers;
  plugin->m_Required = ParseRequirements(headers.value("Require-Plugin"));
  plugin->m_Loader = std::move(loader);
  m_Plugins.push_back(std::move(plugin));
  return m_Plugins.back().get();
}

QList<ctkPlugin*> ctkPluginFramework::installPlugins(const QString& folder)
{
  QDir dir(folder);
  // Only lib*.so files, in name order, which sets the order among plug-ins with no requirements
  // between them.
  const QStringList files = dir.entryList(QStringList{"lib*.so"}, QDir::Files, QDir::Name);
  std::set<ctkPlugin*> added;
  for (const QString& file : files)
    if (ctkPlugin* plugin = installPlugin(dir.filePath(file)))
      added.insert(plugin);
  // The sort covers every installed plug-in, not only the new ones.
  sortByRequirements();

  QList<ctkPlugin*> result;
  // Walking m_Plugins after the sort adds the plugin.xml contributions in dependency order.
  for (const auto& plugin : m_Plugins)
  {
    ctkPlugin* p = plugin.get();
    if (!added.count(p))
      continue;
    result.push_back(p);
    const QString xmlPath = ":/" + p->m_SymbolicName + "/plugin.xml";
    if (QFile::exists(xmlPath))
    {
      QString error;
      if (!berry::Platform::GetExtensionRegistry()->AddContribution(ReadResource(xmlPath), p->m_SymbolicName, &error))
        reportError(QString("plugin.xml of %1: %2").arg(p->m_SymbolicName, error));
    }
  }
  // Resolve: every required plug-in must be installed and resolvable.
  bool changed = true;
  // Every INSTALLED plug-in, including those from earlier calls, is checked again; started
  // plug-ins are left alone.
  for (const auto& plugin : m_Plugins)
    if (plugin->m_State == ctkPlugin::INSTALLED)
      plugin->m_State = ctkPlugin::RESOLVED;
  // Demotion spreads to dependents: if c requires a missing plug-in and b requires c, c is
  // demoted, then b because c is INSTALLED; passes repeat until one demotes nothing.
  while (changed)
  {
    changed = false;
    for (const auto& plugin : m_Plugins)
    {
      if (plugin->m_State != ctkPlugin::RESOLVED)
        continue;
      for (const QString& required : plugin->m_Required)
      {
        ctkPlugin* other = getPlugin(required);
        if (!other || other->m_State == ctkPlugin::INSTALLED)
        {
          reportError(QString("Plug-in %1 requires %2, which is %3")
                        .arg(plugin->m_SymbolicName, required, other ? "not resolved" : "not installed"));
          plugin->m_State = ctkPlugin::INSTALLED;
          changed = true;
          break;
        }
      }
    }
  }
  return result;
}

void ctkPluginFramework::sortByRequirements()
{
  // Depth-first, keeping the existing order where requirements allow.
  std::vector<std::unique_ptr<ctkPlugin>> sorted;
  std::set<ctkPlugin*> done;
  std::set<ctkPlugin*> visiting;
  // visiting marks the current depth-first path; meeting a plug-in on it reports a cycle and
  // returns, and the cycle's members are still emitted once their own visits finish.
  std::function<void(ctkPlugin*)> visit = [&](ctkPlugin* plugin) {
    if (done.count(plugin))
      return;
    if (visiting.count(plugin))
    {
      reportError(QString("Plug-in %1 is part of a requirement cycle").arg(plugin->m_SymbolicName));
      return;
    }
    visiting.insert(plugin);
    for (const QString& required : plugin->m_Required)
      if (ctkPlugin* other = getPlugin(required))
        visit(other);
    visiting.erase(plugin);
    done.insert(plugin);
    // Moving leaves a null entry in m_Plugins; getPlugin skips nulls, so lookups inside visit
    // still work during the sort.
    for (auto& owned : m_Plugins)
      if (owned.get() == plugin)
        sorted.push_back(std::move(owned));
  };
  // Raw pointers are collected first because visit moves the entries out of m_Plugins while they
  // are walked.
  std::vector<ctkPlugin*> order;
  for (const auto& plugin : m_Plugins)
    order.push_back(plugin.get());
  for (ctkPlugin* plugin : order)
    visit(plugin);
  m_Plugins = std::move(sorted);
}

void ctkPluginFramework::startEagerPlugins()
{
  // start() also starts the required plug-ins, even lazy ones.
  for (ctkPlugin* plugin : getPlugins())
    if (plugin->isEager())
      plugin->start();
}

void ctkPluginFramework::pluginStarted(ctkPlugin* plugin)
{
  m_StartOrder.push_back(plugin->getSymbolicName());
}

void ctkPluginFramework::stop()
{
  // Reverse start order stops each plug-in before the plug-ins it requires; a plug-in restarted
  // after a stop appears twice, and its second stop() returns at once.
  for (auto it = m_StartOrder.rbegin(); it != m_StartOrder.rend(); ++it)
    if (ctkPlugin* plugin = getPlugin(*it))
      plugin->stop();
}

ctkPlugin* ctkPluginFramework::getPlugin(const QString& symbolicName) const
{
  // The null check is needed during sortByRequirements, which leaves moved-out entries null.
  for (const auto& plugin : m_Plugins)
    if (plugin && plugin->m_SymbolicName == symbolicName)
      return plugin.get();
  return nullptr;
}

QList<ctkPlugin*> ctkPluginFramework::getPlugins() const
{
  QList<ctkPlugin*> result;
  for (const auto& plugin : m_Plugins)
    result.push_back(plugin.get());
  return result;
}
