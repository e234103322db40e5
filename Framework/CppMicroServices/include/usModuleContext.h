#pragma once

#include "usServiceInterface.h"
#include "usServiceProperties.h"
#include "usServiceReference.h"
#include "usServiceRegistration.h"

#include <string>
#include <vector>

namespace us
{
  class Module;

  // A module's access to the process's service registry. Services registered through a
  // context belong to its module and are withdrawn when the module stops.
  class ModuleContext
  {
  public:
    explicit ModuleContext(Module* module) : m_Module(module) {}

    Module* GetModule() const { return m_Module; }
    std::vector<Module*> GetModules() const;

    // Registers the object under interface S. The object is not owned; the caller keeps it
    // alive until the registration is withdrawn.
    template <class S>
    ServiceRegistration<S> RegisterService(S* service, const ServiceProperties& properties = ServiceProperties())
    {
      return ServiceRegistration<S>(RegisterService(ServiceInterfaceId<S>(), static_cast<void*>(service), properties));
    }

    // The registered services of interface S, best first (highest ranking, then lowest id).
    template <class S>
    std::vector<ServiceReference<S>> GetServiceReferences() const
    {
      std::vector<ServiceReference<S>> result;
      for (const auto& reference : GetServiceReferences(ServiceInterfaceId<S>()))
        result.emplace_back(reference);
      return result;
    }

    // The best service of interface S, or an empty reference.
    template <class S>
    ServiceReference<S> GetServiceReference() const
    {
      const auto references = GetServiceReferences(ServiceInterfaceId<S>());
      return references.empty() ? ServiceReference<S>() : ServiceReference<S>(references.front());
    }

    // The service object, or null when the reference is empty or withdrawn.
    template <class S>
    S* GetService(const ServiceReference<S>& reference) const
    {
      return static_cast<S*>(GetService(static_cast<const ServiceReferenceU&>(reference)));
    }

    bool UngetService(const ServiceReferenceU& reference) const { return static_cast<bool>(reference); }

    ServiceRegistrationU RegisterService(const std::string& interfaceId, void* service,
                                         const ServiceProperties& properties);
    std::vector<ServiceReferenceU> GetServiceReferences(const std::string& interfaceId) const;
    void* GetService(const ServiceReferenceU& reference) const;

  private:
    Module* m_Module;
  };
}
