/*
 * Declares the cuboid: a bounding object that fills the whole index box [-1, 1]^3, so its mesh,
 * inside test and volume are those of the box itself.
 */
#pragma once

#include "mitkBoundingObject.h"

namespace mitk
{
  // The box [-1, 1]^3 in index space.
  class Cuboid : public BoundingObject
  {
  public:
    mitkClassMacro(Cuboid, BoundingObject);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

  protected:
    Cuboid();
    Cuboid(const Cuboid& other) = default;
    ~Cuboid() override = default;
    itk::LightObject::Pointer InternalClone() const override;
    bool IsIndexInsideShape(const Point3D& index) const override;
    ScalarType GetIndexVolume() const override;
  };
}
