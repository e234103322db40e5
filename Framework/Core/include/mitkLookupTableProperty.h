/*
 * Stores a LookupTable as a node property through a smart pointer, so the property and every
 * holder of that pointer share one table object. Changes made to the table returned by
 * GetLookupTable or GetValue therefore change the property's table too. GetValue, SetValue and
 * ValueType repeat the named accessors under generic names.
 */
#pragma once

#include "mitkBaseProperty.h"
#include "mitkLookupTable.h"

namespace mitk
{
  class LookupTableProperty : public BaseProperty
  {
  public:
    mitkClassMacro(LookupTableProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    mitkNewMacro1Param(LookupTableProperty, const LookupTable::Pointer);
    mitkCloneMacro(Self);
    using ValueType = LookupTable::Pointer;
    using BaseProperty::operator=;

    LookupTable::Pointer GetLookupTable() const { return m_LookupTable; }
    LookupTable::Pointer GetValue() const { return m_LookupTable; }
    void SetLookupTable(const LookupTable::Pointer table);
    void SetValue(const LookupTable::Pointer table) { SetLookupTable(table); }
    std::string GetValueAsString() const override;

  protected:
    LookupTableProperty();
    LookupTableProperty(const LookupTable::Pointer table);
    LookupTableProperty(const LookupTableProperty& other);

  private:
    bool IsEqual(const BaseProperty& other) const override;
    bool Assign(const BaseProperty& other) override;
    mitkPropertyInternalClone

    LookupTable::Pointer m_LookupTable;
  };
}
