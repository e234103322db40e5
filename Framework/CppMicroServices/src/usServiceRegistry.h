/*
 * Declares the shared state of one service registration and the singleton registry that holds the
 * per-interface lists. One mutex, reachable through Mutex(), guards the registration fields that
 * change and the registry's map.
 */
#pragma once

#include "usModule.h"
#include "usServiceProperties.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace us
{
  namespace detail
  {
    // Shared by the registry's list, registration handles and references, and kept after
    // withdrawal.
    struct ServiceRegistrationData
    {
      // 0 only before Register assigns an id; an empty reference also reports 0.
      long id = 0;
      std::string interfaceId;
      // Not owned; the registering code keeps the object alive.
      void* service = nullptr;
      ServiceProperties properties;
      Module* module = nullptr;
      // Starts true, becomes false once in Unregister and is never set back.
      bool available = true;
    };

    // The process's services by interface. Never destroyed, so that libraries unloaded late
    // at exit can still withdraw their services.
    class ServiceRegistry
    {
    public:
      static ServiceRegistry& Instance();

      std::shared_ptr<ServiceRegistrationData> Register(Module* module, const std::string& interfaceId,
                                                        void* service, const ServiceProperties& properties);
      void Unregister(const std::shared_ptr<ServiceRegistrationData>& data);
      void SetProperties(const std::shared_ptr<ServiceRegistrationData>& data, const ServiceProperties& properties);
      std::vector<std::shared_ptr<ServiceRegistrationData>> Get(const std::string& interfaceId) const;
      void UnregisterAll(const Module* module);
      // The mutex is mutable, so this const accessor can let references and contexts lock it.
      std::mutex& Mutex() const { return m_Mutex; }

    private:
      ServiceRegistry() = default;
      static void Complete(ServiceRegistrationData& data);

      mutable std::mutex m_Mutex;
      // Ids start at 1.
      long m_NextId = 1;
      // Keyed by interface id; each list is in registration order.
      std::map<std::string, std::vector<std::shared_ptr<ServiceRegistrationData>>> m_Services;
    };

    int RankingOf(const ServiceProperties& properties);
  }
}
