/*
 * Keeps a VTK lookup table together with a preset type, which is GRAYSCALE until set. Twelve
 * preset types are listed, from GRAYSCALE (0) to PET_20 (11). A table can be chosen by type or by
 * type name, or replaced with a given VTK table, and its value range can be set.
 */
#pragma once

#include "mitkCommon.h"

#include <vtkSmartPointer.h>

#include <string>

class vtkLookupTable;

namespace mitk
{
  // A colour table around a vtkLookupTable, with named presets.
  class LookupTable : public itk::Object
  {
  public:
    mitkClassMacroItkParent(LookupTable, itk::Object);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

    enum LookupTableType
    {
      GRAYSCALE,
      INVERSE_GRAYSCALE,
      HOT_IRON,
      JET,
      JET_TRANSPARENT,
      PLASMA,
      INFERNO,
      VIRIDIS,
      MAGMA,
      MULTILABEL,
      PET_COLOR,
      PET_20
    };
    static const char* const typenameList[];

    vtkLookupTable* GetVtkLookupTable() const;
    void SetVtkLookupTable(vtkLookupTable* table);

    virtual void SetType(LookupTableType type);
    virtual void SetType(const std::string& typeName);
    LookupTableType GetActiveType() const { return m_Type; }
    std::string GetActiveTypeAsString() const;

    void SetTableRange(double min, double max);
    int GetNumberOfColors() const;

    bool operator==(const LookupTable& other) const;
    bool operator!=(const LookupTable& other) const { return !(*this == other); }

  protected:
    LookupTable();
    LookupTable(const LookupTable& other);
    ~LookupTable() override;
    itk::LightObject::Pointer InternalClone() const override;

  private:
    // The smart pointer holds a reference on the VTK table, keeping the table alive for as long as
    // this object holds it.
    vtkSmartPointer<vtkLookupTable> m_LookupTable;
    LookupTableType m_Type = GRAYSCALE;
  };
}
