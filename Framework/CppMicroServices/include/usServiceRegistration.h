#pragma once

#include "usServiceProperties.h"
#include "usServiceReference.h"

#include <memory>

namespace us
{
  // The handle a registration returns. Copies share the registration: unregistering through
  // one of them withdraws the service for all.
  class ServiceRegistrationU
  {
  public:
    ServiceRegistrationU() = default;
    explicit ServiceRegistrationU(std::shared_ptr<detail::ServiceRegistrationData> data) : m_Data(std::move(data)) {}

    // True while the service is registered.
    explicit operator bool() const;
    ServiceReferenceU GetReference() const { return ServiceReferenceU(m_Data); }
    // Replaces the properties; the object class, id and (when not given) ranking are kept.
    void SetProperties(const ServiceProperties& properties);
    // Withdraws the service. Does nothing when it was already withdrawn or the handle is empty.
    void Unregister();

    bool operator==(const ServiceRegistrationU& other) const { return m_Data == other.m_Data; }
    bool operator<(const ServiceRegistrationU& other) const { return GetReference() < other.GetReference(); }

  private:
    std::shared_ptr<detail::ServiceRegistrationData> m_Data;
  };

  template <class S>
  class ServiceRegistration : public ServiceRegistrationU
  {
  public:
    ServiceRegistration() = default;
    explicit ServiceRegistration(const ServiceRegistrationU& registration) : ServiceRegistrationU(registration) {}
    ServiceReference<S> GetReference() const { return ServiceReference<S>(ServiceRegistrationU::GetReference()); }
  };
}
