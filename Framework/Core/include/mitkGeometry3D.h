/*
 * Gives 3-D data the BaseGeometry behaviour, with New and Clone.
 */
#pragma once

#include "mitkBaseGeometry.h"

namespace mitk
{
  // Geometry of 3-D data.
  class Geometry3D : public BaseGeometry
  {
  public:
    mitkClassMacro(Geometry3D, BaseGeometry);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

  protected:
    Geometry3D() = default;
    Geometry3D(const Geometry3D& other) = default;
    itk::LightObject::Pointer InternalClone() const override;
  };
}
