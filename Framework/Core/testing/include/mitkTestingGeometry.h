#pragma once

#include <mitkGeometry3D.h>
#include <mitkNumericTypes.h>

#include <cmath>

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

  // The rotation by the first angle about the x axis, then by the second about the z axis.
  inline AffineTransform3D::MatrixType RotationAboutXThenZ(double xDegrees, double zDegrees)
  {
    const double x = xDegrees * M_PI / 180.0, z = zDegrees * M_PI / 180.0;
    AffineTransform3D::MatrixType aboutX, aboutZ;
    aboutX.SetIdentity();
    aboutX[1][1] = aboutX[2][2] = std::cos(x);
    aboutX[2][1] = std::sin(x);
    aboutX[1][2] = -std::sin(x);
    aboutZ.SetIdentity();
    aboutZ[0][0] = aboutZ[1][1] = std::cos(z);
    aboutZ[1][0] = std::sin(z);
    aboutZ[0][1] = -std::sin(z);
    return aboutZ * aboutX;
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
