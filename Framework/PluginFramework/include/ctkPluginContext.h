#pragma once

#include "ctkServiceReference.h"

#include <QObject>
#include <QSharedPointer>

class ctkPlugin;

// A plug-in's access to the framework's service registry (one registry per process). Services
// are QObjects registered under interface names: the IID of a Q_DECLARE_INTERFACE'd class.
class ctkPluginContext
{
public:
  explicit ctkPluginContext(ctkPlugin* plugin) : m_Plugin(plugin) {}

  // The plug-in this context belongs to; null for the framework's own context.
  ctkPlugin* getPlugin() const { return m_Plugin; }

  ctkServiceRegistration registerService(const QStringList& interfaces, QObject* service,
                                         const ctkDictionary& properties = ctkDictionary());
  ctkServiceRegistration registerService(const char* interfaceName, QObject* service,
                                         const ctkDictionary& properties = ctkDictionary());
  template <class S>
  ctkServiceRegistration registerService(QObject* service, const ctkDictionary& properties = ctkDictionary())
  {
    return registerService(qobject_interface_iid<S*>(), service, properties);
  }

  // The best service (highest "service.ranking", then the earliest registered) or an empty
  // reference.
  ctkServiceReference getServiceReference(const QString& interfaceName) const;
  template <class S>
  ctkServiceReference getServiceReference() const
  {
    return getServiceReference(QString::fromLatin1(qobject_interface_iid<S*>()));
  }
  QList<ctkServiceReference> getServiceReferences(const QString& interfaceName) const;

  // Null when the reference is empty or the service was withdrawn.
  QObject* getService(const ctkServiceReference& reference) const;
  template <class S>
  S* getService(const ctkServiceReference& reference) const
  {
    return qobject_cast<S*>(getService(reference));
  }

private:
  ctkPlugin* m_Plugin;
};
