#pragma once

#include <mitkGeometry3D.h>
#include <mitkNumericTypes.h>

namespace mitk::test
{
  inline Point3D P(double x, double y, double z)
  {
    Point3D p;
    FillVector3D(p, x, y, z);
    return p;
  }

  inline Vector3D Vec(double x, double y, double z)
  {
    Vector3D v;
    FillVector3D(v, x, y, z);
    return v;
  }

  // An axis-aligned geometry spanning [min, max] on every axis.
  inline Geometry3D::Pointer BoxGeometry(double min, double max)
  {
    auto geometry = Geometry3D::New();
    geometry->Initialize();
    const double b[6] = {min, max, min, max, min, max};
    geometry->SetFloatBounds(b);
    return geometry;
  }
}
