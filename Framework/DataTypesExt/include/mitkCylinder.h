#pragma once

#include "mitkBoundingObject.h"

namespace mitk
{
  // A cylinder along the index y axis: radius 1 in x and z, y from -1 to 1.
  class Cylinder : public BoundingObject
  {
  public:
    mitkClassMacro(Cylinder, BoundingObject);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

  protected:
    Cylinder();
    Cylinder(const Cylinder& other) = default;
    ~Cylinder() override = default;
    itk::LightObject::Pointer InternalClone() const override;
    bool IsIndexInsideShape(const Point3D& index) const override;
    ScalarType GetIndexVolume() const override;
  };
}
