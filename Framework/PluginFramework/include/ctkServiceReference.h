#pragma once

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

using ctkDictionary = QHash<QString, QVariant>;

struct ctkServiceRegistrationData;

// Refers to a registered service; empty (false) when nothing was found. Stays valid after the
// service is withdrawn, but then yields no service.
class ctkServiceReference
{
public:
  ctkServiceReference() = default;
  explicit operator bool() const;
  bool operator==(const ctkServiceReference& other) const { return d == other.d; }

  QVariant getProperty(const QString& key) const;
  QStringList getInterfaces() const;
  long getServiceId() const;

private:
  friend class ctkServiceRegistry;
  friend class ctkPluginContext;
  explicit ctkServiceReference(QSharedPointer<ctkServiceRegistrationData> data) : d(std::move(data)) {}
  QSharedPointer<ctkServiceRegistrationData> d;
};

// Returned by registerService; unregister() withdraws the service.
class ctkServiceRegistration
{
public:
  ctkServiceRegistration() = default;
  explicit operator bool() const { return static_cast<bool>(d); }
  ctkServiceReference getReference() const;
  void unregister();

private:
  friend class ctkServiceRegistry;
  explicit ctkServiceRegistration(QSharedPointer<ctkServiceRegistrationData> data) : d(std::move(data)) {}
  QSharedPointer<ctkServiceRegistrationData> d;
};
