#pragma once

#include "berrySmartPointer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace berry
{
  class IExtension;

  // One XML element of an extension in a plugin.xml: its name, attributes (in declaration
  // order), text and child elements (in declaration order).
  class IConfigurationElement
  {
  public:
    using Pointer = SmartPointer<IConfigurationElement>;

    QString GetName() const { return m_Name; }
    // A null string when the element has no such attribute.
    QString GetAttribute(const QString& name) const;
    QStringList GetAttributeNames() const;
    QString GetValue() const { return m_Value; }
    QList<Pointer> GetChildren() const { return m_Children; }
    QList<Pointer> GetChildren(const QString& name) const;
    // The id of the plug-in whose plugin.xml declared the element.
    QString GetContributor() const { return m_Contributor; }
    QString GetDeclaringExtensionPoint() const { return m_ExtensionPoint; }
    IConfigurationElement* GetParent() const { return m_Parent; }

    // Starts the contributing plug-in (registering its extension classes), then creates the
    // class named by the attribute. Throws std::runtime_error naming the class and plug-in
    // when it cannot. The caller owns the object.
    QObject* CreateExecutableExtension(const QString& propertyName) const;
    template <class T>
    T* CreateExecutableExtension(const QString& propertyName) const
    {
      QObject* object = CreateExecutableExtension(propertyName);
      T* result = dynamic_cast<T*>(object);
      if (!result)
        delete object;
      return result;
    }

    // Built by the registry.
    IConfigurationElement(QString name, QString contributor, QString extensionPoint, IConfigurationElement* parent);
    void AddAttribute(const QString& name, const QString& value) { m_Attributes.emplace_back(name, value); }
    void SetValue(const QString& value) { m_Value = value; }
    void AddChild(Pointer child) { m_Children.push_back(std::move(child)); }

  private:
    QString m_Name;
    QString m_Contributor;
    QString m_ExtensionPoint;
    IConfigurationElement* m_Parent;
    std::vector<std::pair<QString, QString>> m_Attributes;
    QString m_Value;
    QList<Pointer> m_Children;
  };
}
