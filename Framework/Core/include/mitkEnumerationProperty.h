/*
 * Keeps one current id out of a map from ids to names: the value is stored only as an id, and the
 * map's entries are the allowed values, each id listed once.
 */
#pragma once

#include "mitkBaseProperty.h"

#include <map>

namespace mitk
{
  // A property whose value is one of a set of (id, name) pairs.
  class EnumerationProperty : public BaseProperty
  {
  public:
    mitkClassMacro(EnumerationProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);
    using IdType = unsigned int;
    using EnumIdsContainerType = std::map<IdType, std::string>;
    using BaseProperty::operator=;

    virtual bool AddEnum(const std::string& name, const IdType& id);
    virtual bool SetValue(const std::string& name);
    virtual bool SetValue(const IdType& id);
    virtual IdType GetValueAsId() const { return m_CurrentValue; }
    std::string GetValueAsString() const override;
    // Valid ids are exactly the map's keys.
    virtual bool IsValidEnumerationValue(const IdType& id) const { return m_IdMap.count(id) > 0; }
    virtual bool IsValidEnumerationValue(const std::string& name) const;
    const EnumIdsContainerType& GetEnumIds() const { return m_IdMap; }
    std::size_t Size() const { return m_IdMap.size(); }

  protected:
    EnumerationProperty() = default;
    // Defaulted, so a copy takes the current id and the whole map.
    EnumerationProperty(const EnumerationProperty& other) = default;

    bool IsEqual(const BaseProperty& other) const override;
    bool Assign(const BaseProperty& other) override;

  private:
    mitkPropertyInternalClone

    IdType m_CurrentValue = 0;
    // A std::map keyed by id, so GetEnumIds walks the entries in ascending id order.
    EnumIdsContainerType m_IdMap;
  };
}
