/*
 * Gives a module access to the process-wide service registry. Registrations are tagged with this
 * context's module, lookups return references in the registry's order, and GetService hands out
 * the raw object only while its registration is still available.
 */
#include "usModuleContext.h"

#include "usModuleRegistry.h"
#include "usServiceRegistry.h"

#include <stdexcept>

namespace us
{
  std::vector<Module*> ModuleContext::GetModules() const { return ModuleRegistry::GetModules(); }

  ServiceRegistrationU ModuleContext::RegisterService(const std::string& interfaceId, void* service,
                                                      const ServiceProperties& properties)
  {
    // A null service is refused, so every registered entry points at an object.
    if (!service)
      throw std::invalid_argument("us::ModuleContext::RegisterService: the service object is null");
    return ServiceRegistrationU(detail::ServiceRegistry::Instance().Register(m_Module, interfaceId, service, properties));
  }

  std::vector<ServiceReferenceU> ModuleContext::GetServiceReferences(const std::string& interfaceId) const
  {
    std::vector<ServiceReferenceU> result;
    // Get returns a sorted snapshot: highest ranking first, then lowest id.
    for (const auto& data : detail::ServiceRegistry::Instance().Get(interfaceId))
      result.emplace_back(data);
    return result;
  }

  void* ModuleContext::GetService(const ServiceReferenceU& reference) const
  {
    const auto& data = reference.GetData();
    if (!data)
      return nullptr;
    // The lock orders this read against a concurrent Unregister; a withdrawn reference yields
    // null.
    std::lock_guard<std::mutex> lock(detail::ServiceRegistry::Instance().Mutex());
    return data->available ? data->service : nullptr;
  }
}
