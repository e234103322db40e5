/*
 * An enumeration property offering three reslice interpolation modes; every constructor registers
 * them first so SetValue can find them, and falls back to Nearest when the given id or name is not
 * among them.
 */
#include "mitkVtkResliceInterpolationProperty.h"

namespace mitk
{
  VtkResliceInterpolationProperty::VtkResliceInterpolationProperty()
  {
    AddInterpolationTypes();
    SetValue(IdType(Nearest));
  }

  VtkResliceInterpolationProperty::VtkResliceInterpolationProperty(const IdType& value)
  {
    AddInterpolationTypes();
    if (!SetValue(value))
      SetValue(IdType(Nearest));
  }

  VtkResliceInterpolationProperty::VtkResliceInterpolationProperty(const std::string& value)
  {
    AddInterpolationTypes();
    if (!SetValue(value))
      SetValue(IdType(Nearest));
  }

  void VtkResliceInterpolationProperty::AddInterpolationTypes()
  {
    AddEnum("Nearest", Nearest);
    AddEnum("Linear", Linear);
    AddEnum("Cubic", Cubic);
  }
}
