/*
 * Forwards the handle's operations to the process-wide registry, which takes its mutex and ignores
 * an empty handle. operator bool reads the shared availability flag the same way a reference does.
 */
#include "usServiceRegistration.h"

#include "usServiceRegistry.h"

namespace us
{
  ServiceRegistrationU::operator bool() const
  {
    if (!m_Data)
      return false;
    std::lock_guard<std::mutex> lock(detail::ServiceRegistry::Instance().Mutex());
    return m_Data->available;
  }

  void ServiceRegistrationU::SetProperties(const ServiceProperties& properties)
  {
    detail::ServiceRegistry::Instance().SetProperties(m_Data, properties);
  }

  void ServiceRegistrationU::Unregister() { detail::ServiceRegistry::Instance().Unregister(m_Data); }
}
