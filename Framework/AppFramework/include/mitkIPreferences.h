#pragma once

#include <mitkMessage.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mitk
{
  // A node of the preferences tree: typed values by key and child nodes by name. Values are
  // kept as text. Changing a value sends OnChanged; the service writes the tree to its file
  // on Flush and when the workbench closes.
  class IPreferences
  {
  public:
    explicit IPreferences(std::string name, IPreferences* parent = nullptr);
    ~IPreferences();
    IPreferences(const IPreferences&) = delete;
    IPreferences& operator=(const IPreferences&) = delete;

    std::string Name() const { return m_Name; }
    // "/" for the root, "/a/b" below it.
    std::string AbsolutePath() const;
    IPreferences* Parent() const { return m_Parent; }

    // The node at the path ("a/b" below this node, "/a/b" from the root), created when
    // missing. Empty path components are ignored.
    IPreferences* Node(const std::string& path);
    bool NodeExists(const std::string& path) const;
    std::vector<std::string> ChildrenNames() const;
    std::vector<std::string> Keys() const;

    std::string Get(const std::string& key, const std::string& def) const;
    void Put(const std::string& key, const std::string& value);
    bool GetBool(const std::string& key, bool def) const;
    void PutBool(const std::string& key, bool value);
    int GetInt(const std::string& key, int def) const;
    void PutInt(const std::string& key, int value);
    float GetFloat(const std::string& key, float def) const;
    void PutFloat(const std::string& key, float value);
    double GetDouble(const std::string& key, double def) const;
    void PutDouble(const std::string& key, double value);
    void Remove(const std::string& key);
    void Clear();

    // Writes the whole tree to the service's file.
    void Flush();

    // Sent with this node after one of its values changed.
    Message1<const IPreferences*> OnChanged;

  private:
    IPreferences* Root();

    std::string m_Name;
    IPreferences* m_Parent;
    std::map<std::string, std::string> m_Values;
    std::map<std::string, std::unique_ptr<IPreferences>> m_Children;
  };

  // The framework's preferences. Also a service of the module registry, so a module finds it
  // through its context.
  class IPreferencesService
  {
  public:
    IPreferencesService();
    ~IPreferencesService();

    IPreferences* GetSystemPreferences();

    // The file the tree is read from and written to (an INI file of groups per node).
    // Setting it reads the file's values into the tree.
    void SetStorageFile(const std::string& path);
    std::string GetStorageFile() const { return m_File; }
    // False (logged) when the file cannot be written.
    bool Flush();

  private:
    std::string m_File;
    std::unique_ptr<IPreferences> m_Root;
  };

  namespace CoreServices
  {
    // The process's preferences service (created on first use, and registered with the
    // module registry).
    IPreferencesService* GetPreferencesService();
  }
}
