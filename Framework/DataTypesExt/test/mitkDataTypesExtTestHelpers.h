/*
 * Test helpers that build rotation matrices and set a geometry's index-to-world transform from a
 * rotation, per-axis spacing and origin.
 */
#pragma once

#include "mitkBaseGeometry.h"

#include <mitkTestingGeometry.h>

#include <cmath>

namespace mitk::test
{
  // Rotation about z, then y, then x (angles in radians).
  inline Matrix3D Rotation(double ax, double ay, double az)
  {
    Matrix3D x, y, z;
    x.SetIdentity();
    y.SetIdentity();
    z.SetIdentity();
    x[1][1] = std::cos(ax); x[1][2] = -std::sin(ax); x[2][1] = std::sin(ax); x[2][2] = std::cos(ax);
    y[0][0] = std::cos(ay); y[0][2] = std::sin(ay); y[2][0] = -std::sin(ay); y[2][2] = std::cos(ay);
    z[0][0] = std::cos(az); z[0][1] = -std::sin(az); z[1][0] = std::sin(az); z[1][1] = std::cos(az);
    // Applied to a column vector, the product x*y*z turns about z first.
    return x * y * z;
  }

  // Index to world = rotation * diag(spacing), then the origin.
  inline void Place(BaseGeometry* geometry, const Matrix3D& rotation, const Vector3D& spacing, const Point3D& origin)
  {
    auto transform = AffineTransform3D::New();
    Matrix3D m;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        m[r][c] = rotation[r][c] * spacing[c];
    transform->SetMatrix(m);
    AffineTransform3D::OutputVectorType offset;
    for (int i = 0; i < 3; ++i)
      offset[i] = origin[i];
    transform->SetOffset(offset);
    // The whole transform is replaced; index (0,0,0) lands exactly on origin.
    geometry->SetIndexToWorldTransform(transform);
  }
}
