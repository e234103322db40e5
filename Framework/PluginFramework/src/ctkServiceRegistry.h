/*
 * Declares the shared registry and the per-service data that its registrations and references
 * point to.
 */
#pragma once

#include "ctkServiceReference.h"

#include <QObject>
#include <QPointer>

#include <mutex>

class ctkPlugin;

struct ctkServiceRegistrationData
{
  long id = 0;
  QStringList interfaces;
  // Guarded pointer: reads null once the object is destroyed, which find and references check.
  QPointer<QObject> service;
  ctkDictionary properties;
  ctkPlugin* plugin = nullptr;
  // Cleared on removal; references test it.
  bool registered = true;
};

// The process's services, by interface name.
class ctkServiceRegistry
{
public:
  static ctkServiceRegistry& instance();

  ctkServiceRegistration add(ctkPlugin* plugin, const QStringList& interfaces, QObject* service,
                             const ctkDictionary& properties);
  void remove(const QSharedPointer<ctkServiceRegistrationData>& data);
  // Withdraws every service the plug-in registered.
  void removeAll(ctkPlugin* plugin);
  QList<ctkServiceReference> find(const QString& interfaceName) const;

  static ctkServiceReference reference(const QSharedPointer<ctkServiceRegistrationData>& data)
  {
    return ctkServiceReference(data);
  }

private:
  // Mutable so the const find can lock it.
  mutable std::mutex m_Mutex;
  // Ids start at 1, so 0 never names a service.
  long m_NextId = 1;
  QList<QSharedPointer<ctkServiceRegistrationData>> m_Services;
};
