/*
 * Holds an enumeration value together with a map from ids to names, where each name and each id is
 * unique. The value can be set by name or by id; an unknown name or id is refused and nothing
 * changes.
 */
#include "mitkEnumerationProperty.h"

namespace mitk
{
  bool EnumerationProperty::AddEnum(const std::string& name, const IdType& id)
  {
    // A name or id that already exists is refused, keeping the map one-to-one so that a search by
    // name finds exactly one id.
    if (IsValidEnumerationValue(name) || IsValidEnumerationValue(id))
      return false;
    m_IdMap[id] = name;
    return true;
  }

  bool EnumerationProperty::SetValue(const std::string& name)
  {
    for (const auto& entry : m_IdMap)
      if (entry.second == name)
        return SetValue(entry.first);
    return false;
  }

  bool EnumerationProperty::SetValue(const IdType& id)
  {
    // Modified() fires only on a real change; setting the current id again quietly returns true.
    if (!IsValidEnumerationValue(id))
      return false;
    if (m_CurrentValue != id)
    {
      m_CurrentValue = id;
      Modified();
    }
    return true;
  }

  std::string EnumerationProperty::GetValueAsString() const
  {
    const auto it = m_IdMap.find(m_CurrentValue);
    // A current id that is missing from the map reads as "Unknown".
    return it != m_IdMap.end() ? it->second : std::string("Unknown");
  }

  bool EnumerationProperty::IsValidEnumerationValue(const std::string& name) const
  {
    for (const auto& entry : m_IdMap)
      if (entry.second == name)
        return true;
    return false;
  }

  bool EnumerationProperty::IsEqual(const BaseProperty& other) const
  {
    // The static_cast assumes other is an EnumerationProperty; two properties are equal when they
    // have the same current id and the same map.
    const auto& o = static_cast<const Self&>(other);
    return m_CurrentValue == o.m_CurrentValue && m_IdMap == o.m_IdMap;
  }

  bool EnumerationProperty::Assign(const BaseProperty& other)
  {
    const auto& o = static_cast<const Self&>(other);
    m_CurrentValue = o.m_CurrentValue;
    m_IdMap = o.m_IdMap;
    return true;
  }
}
