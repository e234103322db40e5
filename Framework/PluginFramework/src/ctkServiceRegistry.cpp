/*
 * Keeps one process-wide list of service entries, shared by the registrations and references
 * handed out for them. add stamps each entry with an increasing id. find copies the matches under
 * the mutex, then orders them by ranking and id. unregister and removeAll drop entries under the
 * same mutex and clear their registered flag, so references held elsewhere turn false.
 */
#include "ctkServiceRegistry.h"

#include "ctkPluginContext.h"

#include <algorithm>

ctkServiceRegistry& ctkServiceRegistry::instance()
{
  // Built on first call; every plug-in context uses this one object.
  static ctkServiceRegistry registry;
  return registry;
}

ctkServiceRegistration ctkServiceRegistry::add(ctkPlugin* plugin, const QStringList& interfaces, QObject* service,
                                               const ctkDictionary& properties)
{
  // A null service or an empty interface list registers nothing and returns an empty registration.
  // A null plugin is accepted.
  if (!service || interfaces.isEmpty())
    return ctkServiceRegistration();
  auto data = QSharedPointer<ctkServiceRegistrationData>::create();
  data->interfaces = interfaces;
  data->service = service;
  data->properties = properties;
  data->plugin = plugin;
  // The data is filled in before locking; only the id counter and the list need the mutex.
  std::lock_guard<std::mutex> lock(m_Mutex);
  data->id = m_NextId++;
  // These two keys overwrite any caller-supplied values of the same name.
  data->properties.insert("service.id", QVariant::fromValue(data->id));
  data->properties.insert("objectclass", interfaces);
  m_Services.push_back(data);
  return ctkServiceRegistration(data);
}

void ctkServiceRegistry::remove(const QSharedPointer<ctkServiceRegistrationData>& data)
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  // Clearing the flag makes every reference that still shares this data report false.
  data->registered = false;
  m_Services.removeAll(data);
}

void ctkServiceRegistry::removeAll(ctkPlugin* plugin)
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (auto it = m_Services.begin(); it != m_Services.end();)
  {
    if ((*it)->plugin == plugin)
    {
      (*it)->registered = false;
      // erase returns the following element, so the iterator is advanced only when nothing was
      // erased.
      it = m_Services.erase(it);
    }
    else
    {
      ++it;
    }
  }
}

QList<ctkServiceReference> ctkServiceRegistry::find(const QString& interfaceName) const
{
  QList<QSharedPointer<ctkServiceRegistrationData>> matches;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Entries whose object was destroyed are skipped, since the guarded pointer then reads null.
    for (const auto& data : m_Services)
      if (data->interfaces.contains(interfaceName) && data->service)
        matches.push_back(data);
  }
  // A missing ranking reads as 0. Example: first (id 1), low (id 2) and high (id 3, ranking 10)
  // sort as high, first, low.
  std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
    const int ra = a->properties.value("service.ranking").toInt();
    const int rb = b->properties.value("service.ranking").toInt();
    return ra != rb ? ra > rb : a->id < b->id;
  });
  QList<ctkServiceReference> result;
  for (const auto& data : matches)
    result.push_back(ctkServiceReference(data));
  return result;
}

ctkServiceReference::operator bool() const
{
  // True only while the data exists, is still registered and its object is alive.
  return d && d->registered && d->service;
}

QVariant ctkServiceReference::getProperty(const QString& key) const
{
  return d ? d->properties.value(key) : QVariant();
}

QStringList ctkServiceReference::getInterfaces() const
{
  return d ? d->interfaces : QStringList();
}

long ctkServiceReference::getServiceId() const
{
  // 0 marks an empty reference; real ids start at 1.
  return d ? d->id : 0;
}

ctkServiceReference ctkServiceRegistration::getReference() const
{
  return ctkServiceRegistry::reference(d);
}

void ctkServiceRegistration::unregister()
{
  if (d)
    ctkServiceRegistry::instance().remove(d);
  // Reset even when already empty, so a second unregister does nothing.
  d.reset();
}

ctkServiceRegistration ctkPluginContext::registerService(const QStringList& interfaces, QObject* service,
                                                         const ctkDictionary& properties)
{
  return ctkServiceRegistry::instance().add(m_Plugin, interfaces, service, properties);
}

ctkServiceRegistration ctkPluginContext::registerService(const char* interfaceName, QObject* service,
                                                         const ctkDictionary& properties)
{
  return registerService(QStringList{QString::fromLatin1(interfaceName)}, service, properties);
}

ctkServiceReference ctkPluginContext::getServiceReference(const QString& interfaceName) const
{
  const auto references = ctkServiceRegistry::instance().find(interfaceName);
  return references.isEmpty() ? ctkServiceReference() : references.front();
}

QList<ctkServiceReference> ctkPluginContext::getServiceReferences(const QString& interfaceName) const
{
  return ctkServiceRegistry::instance().find(interfaceName);
}

QObject* ctkPluginContext::getService(const ctkServiceReference& reference) const
{
  // Null for empty, unregistered or destroyed services.
  return reference ? reference.d->service.data() : nullptr;
}
