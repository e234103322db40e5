/*
 * Stores the process's registrations, keyed by interface id. Each entry is a
 * ServiceRegistrationData that handles and references share, so withdrawing it flips its available
 * flag and empties its properties instead of freeing it. Register assigns the next id and resets
 * the reserved properties. Get copies a list under the mutex and sorts the copy. UnregisterAll
 * first collects a module's entries, then withdraws them one at a time.
 */
#include "usServiceRegistry.h"

#include "usServiceConstants.h"

#include <algorithm>

namespace us
{
  namespace detail
  {
    // any_cast matches the exact type, so a long or a string such as "9" gives 0.
    int RankingOf(const ServiceProperties& properties)
    {
      const auto it = properties.find(ServiceConstants::SERVICE_RANKING());
      if (it == properties.end())
        return 0;
      if (const int* ranking = any_cast<int>(&it->second))
        return *ranking;
      return 0;
    }

    ServiceRegistry& ServiceRegistry::Instance()
    {
      static ServiceRegistry* instance = new ServiceRegistry();
      return *instance;
    }

    // Callers hold m_Mutex. objectclass and service.id are overwritten whatever the caller passed.
    // objectclass becomes a one-element vector holding the interface id. A missing or non-int
    // ranking becomes int 0, so afterwards the ranking property is always an int.
    void ServiceRegistry::Complete(ServiceRegistrationData& data)
    {
      data.properties[ServiceConstants::OBJECTCLASS()] = std::vector<std::string>{data.interfaceId};
      data.properties[ServiceConstants::SERVICE_ID()] = data.id;
      auto ranking = data.properties.find(ServiceConstants::SERVICE_RANKING());
      if (ranking == data.properties.end() || !any_cast<int>(&ranking->second))
        data.properties[ServiceConstants::SERVICE_RANKING()] = 0;
    }

    std::shared_ptr<ServiceRegistrationData> ServiceRegistry::Register(Module* module, const std::string& interfaceId,
                                                                       void* service,
                                                                       const ServiceProperties& properties)
    {
      auto data = std::make_shared<ServiceRegistrationData>();
      data->interfaceId = interfaceId;
      data->service = service;
      data->properties = properties;
      data->module = module;
      std::lock_guard<std::mutex> lock(m_Mutex);
      // The id is taken under the lock, so ids are unique and increasing. The entry is complete
      // before it appears in m_Services.
      data->id = m_NextId++;
      Complete(*data);
      // Appending keeps each list in registration order, which the stable sort in Get preserves
      // for equal keys.
      m_Services[interfaceId].push_back(data);
      return data;
    }

    void ServiceRegistry::Unregister(const std::shared_ptr<ServiceRegistrationData>& data)
    {
      if (!data)
        return;
      // This is declared outside the locked block, so the old property values are destroyed after
      // the mutex is released rather than while it is held.
      ServiceProperties released;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A second Unregister of the same entry returns here without effect.
        if (!data->available)
          return;
        data->available = false;
        // After withdrawal GetModule returns null, and UnregisterAll no longer matches this entry.
        data->module = nullptr;
        // The values may have been made by the library that registered the service: release
        // them now, while that library is surely still loaded.
        released.swap(data->properties);
        auto it = m_Services.find(data->interfaceId);
        if (it != m_Services.end())
        {
          auto& list = it->second;
          // Entries are removed by pointer identity; the data lives on for as long as handles or
          // references hold it.
          list.erase(std::remove(list.begin(), list.end(), data), list.end());
        }
      }
    }

    void ServiceRegistry::SetProperties(const std::shared_ptr<ServiceRegistrationData>& data,
                                        const ServiceProperties& properties)
    {
      if (!data)
        return;
      std::lock_guard<std::mutex> lock(m_Mutex);
      // The set is replaced whole. A ranking left out of the new properties becomes 0, not the
      // previous value.
      data->properties = properties;
      Complete(*data);
    }

    std::vector<std::shared_ptr<ServiceRegistrationData>> ServiceRegistry::Get(const std::string& interfaceId) const
    {
      std::vector<std::shared_ptr<ServiceRegistrationData>> result;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto it = m_Services.find(interfaceId);
        if (it != m_Services.end())
          result = it->second;
      }
      // The order is highest ranking first, then lower id first. In the test, b (3), a (0, older)
      // and c (0, newer) give b, a, c.
      std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        const int ra = RankingOf(a->properties);
        const int rb = RankingOf(b->properties);
        if (ra != rb)
          return ra > rb;
        return a->id < b->id;
      });
      return result;
    }

    void ServiceRegistry::UnregisterAll(const Module* module)
    {
      // Entries are collected first because Unregister locks m_Mutex itself and erases from the
      // lists this loop walks.
      std::vector<std::shared_ptr<ServiceRegistrationData>> owned;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& entry : m_Services)
          for (const auto& data : entry.second)
            if (data->module == module)
              owned.push_back(data);
      }
      for (const auto& data : owned)
        Unregister(data);
    }
  }
}
