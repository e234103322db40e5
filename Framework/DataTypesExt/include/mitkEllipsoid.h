#pragma once

#include "mitkBoundingObject.h"

namespace mitk
{
  // The unit ball in index space (an ellipsoid in the world).
  class Ellipsoid : public BoundingObject
  {
  public:
    mitkClassMacro(Ellipsoid, BoundingObject);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

  protected:
    Ellipsoid();
    Ellipsoid(const Ellipsoid& other) = default;
    ~Ellipsoid() override = default;
    itk::LightObject::Pointer InternalClone() const override;
    bool IsIndexInsideShape(const Point3D& index) const override;
    ScalarType GetIndexVolume() const override;
  };
}
