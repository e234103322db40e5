/*
 * Keeps preferences in memory as a tree of named nodes whose values are all stored as text, with
 * typed getters that parse the text and fall back to a default. Every change that adds, alters or
 * removes a value sends the node's OnChanged. The preferences service owns the root node, fills
 * the tree from an INI file through QSettings and writes the whole tree back on Flush. One service
 * instance is created on first use and registered with the MitkCore module so that it can also be
 * found through the module registry.
 */
#include "mitkIPreferences.h"

#include <usModule.h>
#include <usModuleContext.h>
#include <usModuleRegistry.h>

#include <QSettings>
#include <QString>
#include <QtDebug>

#include <sstream>

namespace mitk
{
  namespace
  {
    // The value of the key converted from text, or the default when the key is missing or its
    // text does not convert.
    template <class T, class Convert>
    T Parsed(const std::map<std::string, std::string>& values, const std::string& key, T def, Convert convert)
    {
      // Parsing covers the whole text, so "12x" gives the default and not 12.
      auto it = values.find(key);
      if (it == values.end())
        return def;
      bool ok = false;
      const T value = convert(QString::fromStdString(it->second), &ok);
      return ok ? value : def;
    }
  }

  IPreferences::IPreferences(std::string name, IPreferences* parent) : m_Name(std::move(name)), m_Parent(parent) {}

  IPreferences::~IPreferences() = default;

  std::string IPreferences::AbsolutePath() const
  {
    // The root's own name is never part of a path.
    if (!m_Parent)
      return "/";
    const std::string parentPath = m_Parent->AbsolutePath();
    // Avoids a doubled slash under the root, so a child of the root gives "/name" and a grandchild
    // gives "/name/child".
    return (parentPath == "/" ? "/" : parentPath + "/") + m_Name;
  }

  IPreferences* IPreferences::Root()
  {
    IPreferences* node = this;
    while (node->m_Parent)
      node = node->m_Parent;
    return node;
  }

  IPreferences* IPreferences::Node(const std::string& path)
  {
    // A leading '/' resolves from the root and anything else from this node; missing nodes along
    // the way are created.
    IPreferences* node = (!path.empty() && path[0] == '/') ? Root() : this;
    std::stringstream stream(path);
    std::string part;
    while (std::getline(stream, part, '/'))
    {
      // Empty segments from repeated or trailing slashes are skipped, so "a//b/" reaches the same
      // node as "a/b".
      if (part.empty())
        continue;
      auto& child = node->m_Children[part];
      if (!child)
        child = std::make_unique<IPreferences>(part, node);
      node = child.get();
    }
    return node;
  }

  // Walks the same way as Node but creates nothing, returning false at the first missing segment.
  bool IPreferences::NodeExists(const std::string& path) const
  {
    const IPreferences* node = this;
    if (!path.empty() && path[0] == '/')
      while (node->m_Parent)
        node = node->m_Parent;
    std::stringstream stream(path);
    std::string part;
    while (std::getline(stream, part, '/'))
    {
      if (part.empty())
        continue;
      auto it = node->m_Children.find(part);
      if (it == node->m_Children.end())
        return false;
      node = it->second.get();
    }
    return true;
  }

  std::vector<std::string> IPreferences::ChildrenNames() const
  {
    std::vector<std::string> names;
    for (const auto& child : m_Children)
      names.push_back(child.first);
    return names;
  }

  std::vector<std::string> IPreferences::Keys() const
  {
    std::vector<std::string> keys;
    for (const auto& value : m_Values)
      keys.push_back(value.first);
    return keys;
  }

  std::string IPreferences::Get(const std::string& key, const std::string& def) const
  {
    auto it = m_Values.find(key);
    return it != m_Values.end() ? it->second : def;
  }

  void IPreferences::Put(const std::string& key, const std::string& value)
  {
    const std::string old = Get(key, std::string());
    // Needed because Get cannot tell a missing key from one holding an empty string; putting ""
    // under a new key still counts as a change.
    const bool existed = m_Values.count(key) != 0;
    m_Values[key] = value;
    if (!existed || old != value)
      OnChanged.Send(this);
  }

  bool IPreferences::GetBool(const std::string& key, bool def) const
  {
    auto it = m_Values.find(key);
    if (it == m_Values.end())
      return def;
    // Only the exact texts "true" and "false" count; anything else, "TRUE" included, gives the
    // default.
    if (it->second == "true")
      return true;
    if (it->second == "false")
      return false;
    return def;
  }

  void IPreferences::PutBool(const std::string& key, bool value)
  {
    Put(key, value ? "true" : "false");
  }

  int IPreferences::GetInt(const std::string& key, int def) const
  {
    return Parsed(m_Values, key, def, [](const QString& text, bool* ok) { return text.toInt(ok); });
  }

  void IPreferences::PutInt(const std::string& key, int value)
  {
    Put(key, std::to_string(value));
  }

  float IPreferences::GetFloat(const std::string& key, float def) const
  {
    return Parsed(m_Values, key, def, [](const QString& text, bool* ok) { return text.toFloat(ok); });
  }

  void IPreferences::PutFloat(const std::string& key, float value)
  {
    // Nine significant digits are enough for any float to read back as the same value; seventeen
    // do the same for a double below.
    Put(key, QString::number(value, 'g', 9).toStdString());
  }

  double IPreferences::GetDouble(const std::string& key, double def) const
  {
    return Parsed(m_Values, key, def, [](const QString& text, bool* ok) { return text.toDouble(ok); });
  }

  void IPreferences::PutDouble(const std::string& key, double value)
  {
    Put(key, QString::number(value, 'g', 17).toStdString());
  }

  void IPreferences::Remove(const std::string& key)
  {
    // Removing a key that is not there sends nothing.
    if (m_Values.erase(key))
      OnChanged.Send(this);
  }

  void IPreferences::Clear()
  {
    if (m_Values.empty())
      return;
    m_Values.clear();
    OnChanged.Send(this);
  }

  void IPreferences::Flush()
  {
    // Writes the whole tree of the service, not just this node.
    CoreServices::GetPreferencesService()->Flush();
  }

  namespace
  {
    // Keys are written under "<node path>/<key>" with "/" inside keys escaped by QSettings.
    void Write(QSettings& settings, const IPreferences* node, const std::string& path)
    {
      for (const auto& key : node->Keys())
        settings.setValue(QString::fromStdString(path + key), QString::fromStdString(node->Get(key, "")));
      for (const auto& name : node->ChildrenNames())
        Write(settings, const_cast<IPreferences*>(node)->Node(name), path + name + "/");
    }
  }

  IPreferencesService::IPreferencesService() : m_Root(std::make_unique<IPreferences>(""))
  {
    // When the MitkCore module is not loaded, the service is simply left unregistered.
    if (us::Module* core = us::ModuleRegistry::GetModule("MitkCore"))
      if (us::ModuleContext* context = core->GetModuleContext())
        context->RegisterService<IPreferencesService>(this);
  }

  IPreferencesService::~IPreferencesService() = default;

  IPreferences* IPreferencesService::GetSystemPreferences()
  {
    return m_Root.get();
  }

  void IPreferencesService::SetStorageFile(const std::string& path)
  {
    m_File = path;
    // An empty path only turns storage off, so the next Flush writes nothing; values already in
    // memory are kept.
    if (path.empty())
      return;
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
    {
      // A key is split at its last '/', so "a/b/x" puts the value "x" into node "/a/b"; a key
      // without a slash belongs to the root.
      const int slash = key.lastIndexOf('/');
      IPreferences* node = slash < 0 ? m_Root.get() : m_Root->Node(key.left(slash).toStdString());
      // Values loaded this way replace the same keys in memory and send OnChanged like any other
      // Put; keys that are only in memory are left alone.
      node->Put(key.mid(slash + 1).toStdString(), settings.value(key).toString().toStdString());
    }
  }

  bool IPreferencesService::Flush()
  {
    if (m_File.empty())
      return true;
    QSettings settings(QString::fromStdString(m_File), QSettings::IniFormat);
    // Clearing first makes the file match the tree, so removed keys and nodes disappear from it.
    settings.clear();
    Write(settings, m_Root.get(), "");
    settings.sync();
    if (settings.status() != QSettings::NoError)
    {
      qWarning().noquote() << "Cannot write the preferences to" << QString::fromStdString(m_File);
      return false;
    }
    return true;
  }

  IPreferencesService* CoreServices::GetPreferencesService()
  {
    // Built on the first call, which is also when the service registers itself.
    static IPreferencesService service;
    return &service;
  }
}
