/*
 * Builds the unit-sphere mesh from latitude rings between two poles on z, with fans at the poles
 * and quads in between, and tests points by their distance from the origin.
 */
#include "mitkEllipsoid.h"

#include <cmath>

namespace mitk
{
  Ellipsoid::Ellipsoid()
  {
    // Latitude rings between the poles on z; an even ring count puts one on the equator.
    const int around = CircleResolution;
    // 24 bands give 23 inner rings; ring 12 has theta = pi / 2, the equator, so the mesh reaches
    // the box at z = 0.
    const int rings = CircleResolution / 2;
    // The north pole is point 0.
    std::vector<double> points = {0, 0, 1};
    for (int i = 1; i < rings; ++i)
    {
      const double theta = M_PI * i / rings;
      for (int j = 0; j < around; ++j)
      {
        const double phi = 2 * M_PI * j / around;
        points.insert(points.end(), {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
      }
    }
    points.insert(points.end(), {0, 0, -1});
    // The south pole is the last point: 1 + 23 * 48 = 1105.
    const vtkIdType south = static_cast<vtkIdType>(points.size() / 3 - 1);
    // Ring i starts after the pole and i - 1 full rings; j wraps so the last segment joins point 0
    // of the ring.
    auto ring = [around](int i, int j) { return static_cast<vtkIdType>(1 + (i - 1) * around + (j % around)); };

    std::vector<vtkIdType> triangles;
    for (int j = 0; j < around; ++j)
    {
      // North pole fan between the pole and ring 1.
      triangles.insert(triangles.end(), {0, ring(1, j), ring(1, j + 1)});
      for (int i = 1; i + 1 < rings; ++i)
        triangles.insert(triangles.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j), ring(i + 1, j + 1),
                                           ring(i, j + 1)});
      // South pole fan; SetMesh fixes the winding either way.
      triangles.insert(triangles.end(), {south, ring(rings - 1, j + 1), ring(rings - 1, j)});
    }
    SetMesh(points, std::move(triangles));
  }

  itk::LightObject::Pointer Ellipsoid::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  bool Ellipsoid::IsIndexInsideShape(const Point3D& p) const
  {
    return p[0] * p[0] + p[1] * p[1] + p[2] * p[2] <= 1;
  }

  // Volume of the unit ball.
  ScalarType Ellipsoid::GetIndexVolume() const { return 4.0 / 3.0 * M_PI; }
}
