#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace berry
{
  // Extension classes by name: plug-in activators register the classes their plugin.xml
  // names, and the workbench creates them by that name.
  class ExtensionType
  {
  public:
    using Constructor = QObject* (*)();
    using Destructor = void (*)(QObject*);

    // Registers (or replaces) the class; returns a positive type id.
    static int registerType(const char* typeName, Destructor destructor, Constructor constructor);
    static void unregisterType(const char* typeName);
    static bool isRegistered(const QString& typeName);
    // A new instance, or null when the name is not registered.
    static QObject* construct(const QString& typeName);
    static void destroy(const QString& typeName, QObject* object);

    ExtensionType() = delete;
  };

  template <class T>
  int registerExtensionType(const char* typeName)
  {
    return ExtensionType::registerType(
      typeName, [](QObject* object) { delete static_cast<T*>(object); },
      []() -> QObject* { return new T(); });
  }
}

// Registers _ClassType under its meta-object class name.
#define BERRY_REGISTER_EXTENSION_CLASS(_ClassType, _PluginContext)                      \
  {                                                                                     \
    Q_UNUSED(_PluginContext)                                                            \
    const QByteArray _typeName = QString(_ClassType::staticMetaObject.className()).toLatin1(); \
    ::berry::registerExtensionType<_ClassType>(_typeName.constData());                  \
  }
