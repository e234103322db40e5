/*
 * Builds the cone mesh as a fan on the base circle plus a fan from the apex, and tests points
 * against a radius that shrinks linearly with height.
 */
#include "mitkCone.h"

#include <cmath>

namespace mitk
{
  Cone::Cone()
  {
    // The base circle at y = -1, its centre and the apex.
    const int around = CircleResolution;
    std::vector<double> points;
    for (int j = 0; j < around; ++j)
    {
      const double phi = 2 * M_PI * j / around;
      points.insert(points.end(), {std::cos(phi), -1, std::sin(phi)});
    }
    points.insert(points.end(), {0, -1, 0, 0, 1, 0});
    const vtkIdType baseCentre = around;
    const vtkIdType apex = around + 1;
    // The modulo closes the ring: for j = 47 the next point is id 0.
    auto base = [around](int j) { return static_cast<vtkIdType>(j % around); };

    std::vector<vtkIdType> triangles;
    for (int j = 0; j < around; ++j)
      triangles.insert(triangles.end(), {baseCentre, base(j), base(j + 1), apex, base(j + 1), base(j)});
    SetMesh(points, std::move(triangles));
  }

  itk::LightObject::Pointer Cone::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  bool Cone::IsIndexInsideShape(const Point3D& p) const
  {
    if (p[1] < -1 || p[1] > 1)
      return false;
    // The radius falls from 1 at y = -1 to 0 at the apex; at y = 0 it is 0.5.
    const double radius = (1 - p[1]) / 2;
    return p[0] * p[0] + p[2] * p[2] <= radius * radius;
  }

  // pi * r^2 * h / 3 with r = 1 and h = 2.
  ScalarType Cone::GetIndexVolume() const { return 2.0 * M_PI / 3.0; }
}
