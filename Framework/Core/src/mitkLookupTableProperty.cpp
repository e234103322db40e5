/*
 * Holds a LookupTable through a smart pointer. The copy constructor clones the table, while
 * SetLookupTable and Assign share the caller's table. Two properties are equal when they hold the
 * same pointer, including both null, or tables with equal contents.
 */
#include "mitkLookupTableProperty.h"

namespace mitk
{
  LookupTableProperty::LookupTableProperty() : m_LookupTable(LookupTable::New()) {}
  // The table may be null, and then GetValueAsString returns an empty string.
  LookupTableProperty::LookupTableProperty(const LookupTable::Pointer table) : m_LookupTable(table) {}
  LookupTableProperty::LookupTableProperty(const LookupTableProperty& other)
    : BaseProperty(other), m_LookupTable(other.m_LookupTable ? other.m_LookupTable->Clone() : nullptr)
  {
  }

  void LookupTableProperty::SetLookupTable(const LookupTable::Pointer table)
  {
    if (m_LookupTable != table)
    {
      m_LookupTable = table;
      Modified();
    }
  }

  std::string LookupTableProperty::GetValueAsString() const
  {
    return m_LookupTable ? m_LookupTable->GetActiveTypeAsString() : std::string();
  }

  bool LookupTableProperty::IsEqual(const BaseProperty& other) const
  {
    const auto& o = static_cast<const Self&>(other);
    if (m_LookupTable == o.m_LookupTable)
      return true;
    return m_LookupTable && o.m_LookupTable && *m_LookupTable == *o.m_LookupTable;
  }

  bool LookupTableProperty::Assign(const BaseProperty& other)
  {
    // This shares the other property's table instead of cloning it, and does not call Modified.
    m_LookupTable = static_cast<const Self&>(other).m_LookupTable;
    return true;
  }
}
