#pragma once

#include "usAny.h"
#include "usServiceProperties.h"

#include <memory>
#include <string>
#include <vector>

namespace us
{
  class Module;
  namespace detail
  {
    struct ServiceRegistrationData;
  }

  // Refers to one registered service without holding the service object. Stays usable as a
  // key after the service was withdrawn; then it converts to false and has no properties.
  class ServiceReferenceU
  {
  public:
    ServiceReferenceU() = default;
    explicit ServiceReferenceU(std::shared_ptr<detail::ServiceRegistrationData> data) : m_Data(std::move(data)) {}

    // True while the service is registered.
    explicit operator bool() const;
    // The property under the key (empty Any when absent).
    Any GetProperty(const std::string& key) const;
    std::vector<std::string> GetPropertyKeys() const;
    // The module that registered the service (null once it was withdrawn).
    Module* GetModule() const;
    long GetServiceId() const;
    int GetRanking() const;

    bool operator==(const ServiceReferenceU& other) const { return m_Data == other.m_Data; }
    bool operator!=(const ServiceReferenceU& other) const { return m_Data != other.m_Data; }
    // Ordered by ranking, then by id: a reference is "less" than another when it has the lower
    // ranking, or the same ranking and the higher id. The best service is the greatest.
    bool operator<(const ServiceReferenceU& other) const;

    const std::shared_ptr<detail::ServiceRegistrationData>& GetData() const { return m_Data; }

  private:
    std::shared_ptr<detail::ServiceRegistrationData> m_Data;
  };

  // A reference typed by the service interface it was looked up with.
  template <class S>
  class ServiceReference : public ServiceReferenceU
  {
  public:
    using ServiceType = S;
    ServiceReference() = default;
    explicit ServiceReference(const ServiceReferenceU& reference) : ServiceReferenceU(reference) {}
  };
}
