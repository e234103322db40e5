/*
 * Stores one of three interpolation modes for resliced image planes as an enumeration property
 * that can be built from an id or from a name. The getter and the setters work on ids: each setter
 * passes its enum value to SetValue, and GetInterpolation casts the current id to int.
 */
#pragma once

#include "mitkEnumerationProperty.h"

namespace mitk
{
  // Interpolation of resliced image planes: "Nearest" (0), "Linear" (1), "Cubic" (3),
  // the values of VTK's reslice interpolation modes.
  class VtkResliceInterpolationProperty : public EnumerationProperty
  {
  public:
    mitkClassMacro(VtkResliceInterpolationProperty, EnumerationProperty);
    itkFactorylessNewMacro(Self);
    mitkNewMacro1Param(VtkResliceInterpolationProperty, const IdType&);
    mitkNewMacro1Param(VtkResliceInterpolationProperty, const std::string&);
    mitkCloneMacro(Self);
    using BaseProperty::operator=;

    enum Interpolation : IdType
    {
      Nearest = 0,
      Linear = 1,
      // Id 2 is not used, so the ids are not contiguous and cannot be treated as a 0-based index.
      Cubic = 3
    };

    virtual int GetInterpolation() const { return static_cast<int>(GetValueAsId()); }
    virtual void SetInterpolationToNearest() { SetValue(IdType(Nearest)); }
    virtual void SetInterpolationToLinear() { SetValue(IdType(Linear)); }
    virtual void SetInterpolationToCubic() { SetValue(IdType(Cubic)); }

  protected:
    VtkResliceInterpolationProperty();
    VtkResliceInterpolationProperty(const IdType& value);
    VtkResliceInterpolationProperty(const std::string& value);
    VtkResliceInterpolationProperty(const VtkResliceInterpolationProperty& other) = default;

  private:
    void AddInterpolationTypes();
    mitkPropertyInternalClone
  };
}
