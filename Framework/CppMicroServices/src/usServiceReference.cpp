/*
 * Gives read access to a registration's shared data. An empty reference gives a neutral value:
 * false, an empty Any, no keys, null or 0. Otherwise each accessor reads under the registry mutex,
 * because Unregister and SetProperties change these fields under that lock. After withdrawal the
 * properties are empty, so GetProperty returns an empty Any and GetRanking returns 0.
 */
#include "usServiceReference.h"

#include "usServiceRegistry.h"

namespace us
{
  ServiceReferenceU::operator bool() const
  {
    if (!m_Data)
      return false;
    std::lock_guard<std::mutex> lock(detail::ServiceRegistry::Instance().Mutex());
    return m_Data->available;
  }

  Any ServiceReferenceU::GetProperty(const std::string& key) const
  {
    if (!m_Data)
      return Any();
    std::lock_guard<std::mutex> lock(detail::ServiceRegistry::Instance().Mutex());
    const auto it = m_Data->properties.find(key);
    return it == m_Data->properties.end() ? Any() : it->second;
  }

  std::vector<std::string> ServiceReferenceU::GetPropertyKeys() const
  {
    std::vector<std::string> keys;
    if (!m_Data)
      return keys;
    std::lock_guard<std::mutex> lock(detail::ServiceRegistry::Instance().Mutex());
    for (const auto& entry : m_Data->properties)
      keys.push_back(entry.first);
    return keys;
  }

  Module* ServiceReferenceU::GetModule() const
  {
    if (!m_Data)
      return nullptr;
    std::lock_guard<std::mutex> lock(detail::ServiceRegistry::Instance().Mutex());
    return m_Data->module;
  }

  // The id is set once during Register and never changed, so it is read without the lock.
  long ServiceReferenceU::GetServiceId() const { return m_Data ? m_Data->id : 0; }

  int ServiceReferenceU::GetRanking() const
  {
    if (!m_Data)
      return 0;
    std::lock_guard<std::mutex> lock(detail::ServiceRegistry::Instance().Mutex());
    // A missing ranking, or one that is not an int, counts as 0.
    return detail::RankingOf(m_Data->properties);
  }

  // A lower ranking sorts lower. On a tie the higher id, the newer registration, sorts lower, so
  // "greater" means preferred. In the test, a (0) is less than b (3), and c (0, registered after
  // a) is less than a.
  bool ServiceReferenceU::operator<(const ServiceReferenceU& other) const
  {
    const int r1 = GetRanking();
    const int r2 = other.GetRanking();
    if (r1 != r2)
      return r1 < r2;
    return GetServiceId() > other.GetServiceId();
  }
}
