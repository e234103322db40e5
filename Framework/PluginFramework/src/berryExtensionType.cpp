/*
 * Keeps one process-wide table from class name to constructor, destructor and id, guarded by a
 * single mutex; registerType fills it, while construct and destroy look names up in it and call
 * the stored functions.
 */
#include "berryExtensionType.h"

#include <QHash>

#include <mutex>

namespace
{
  struct TypeInfo
  {
    int id;
    berry::ExtensionType::Constructor constructor;
    berry::ExtensionType::Destructor destructor;
  };

  std::mutex g_Mutex;
  QHash<QString, TypeInfo>& Types()
  {
    // A function-local static is created on its first call, so registrations made during static
    // initialisation of plug-in libraries find the table ready.
    static QHash<QString, TypeInfo> types;
    return types;
  }
  int g_NextId = 1;
}

namespace berry
{
  int ExtensionType::registerType(const char* typeName, Destructor destructor, Constructor constructor)
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    const QString name = QString::fromLatin1(typeName);
    auto it = Types().find(name);
    // Registering a name again keeps its first id and only replaces the functions; a new name
    // takes the counter, so the first id handed out is 1.
    const int id = it != Types().end() ? it->id : g_NextId++;
    Types().insert(name, TypeInfo{id, constructor, destructor});
    return id;
  }

  void ExtensionType::unregisterType(const char* typeName)
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    Types().remove(QString::fromLatin1(typeName));
  }

  bool ExtensionType::isRegistered(const QString& typeName)
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return Types().contains(typeName);
  }

  QObject* ExtensionType::construct(const QString& typeName)
  {
    Constructor constructor = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_Mutex);
      auto it = Types().find(typeName);
      if (it == Types().end())
        return nullptr;
      constructor = it->constructor;
    }
    // The constructor runs after the lock is released, so a constructor that itself registers or
    // constructs types does not deadlock on the non-recursive mutex.
    return constructor ? constructor() : nullptr;
  }

  void ExtensionType::destroy(const QString& typeName, QObject* object)
  {
    Destructor destructor = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_Mutex);
      auto it = Types().find(typeName);
      if (it != Types().end())
        destructor = it->destructor;
    }
    // A name that is not, or no longer, registered falls back to a plain delete through QObject's
    // virtual destructor.
    if (destructor)
      destructor(object);
    else
      delete object;
  }
}
