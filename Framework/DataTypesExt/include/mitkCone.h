#pragma once

#include "mitkBoundingObject.h"

namespace mitk
{
  // A cone along the index y axis: base of radius 1 at y = -1, apex at y = 1.
  class Cone : public BoundingObject
  {
  public:
    mitkClassMacro(Cone, BoundingObject);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

  protected:
    Cone();
    Cone(const Cone& other) = default;
    ~Cone() override = default;
    itk::LightObject::Pointer InternalClone() const override;
    bool IsIndexInsideShape(const Point3D& index) const override;
    ScalarType GetIndexVolume() const override;
  };
}
