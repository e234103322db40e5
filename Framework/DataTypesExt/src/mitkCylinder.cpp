/*
 * Builds the cylinder mesh from two rings of 48 points and two cap centres, and tests points by
 * height and by distance from the y axis.
 */
#include "mitkCylinder.h"

#include <cmath>

namespace mitk
{
  Cylinder::Cylinder()
  {
    // Two circles at y = -1 and y = 1 and the centres of the caps.
    const int around = CircleResolution;
    std::vector<double> points;
    for (const double y : {-1.0, 1.0})
      for (int j = 0; j < around; ++j)
      {
        const double phi = 2 * M_PI * j / around;
        points.insert(points.end(), {std::cos(phi), y, std::sin(phi)});
      }
    points.insert(points.end(), {0, -1, 0, 0, 1, 0});
    // The cap centres follow the two rings, ids 96 and 97.
    const vtkIdType bottomCentre = 2 * around;
    const vtkIdType topCentre = 2 * around + 1;
    auto bottom = [around](int j) { return static_cast<vtkIdType>(j % around); };
    // Top ring points are offset by one ring: top(0) is id 48, and top(48) wraps back to id 48.
    auto top = [around](int j) { return static_cast<vtkIdType>(around + j % around); };

    std::vector<vtkIdType> triangles;
    // Each segment adds four triangles: one for the bottom cap, one for the top cap and two for
    // the side quad between the rings.
    for (int j = 0; j < around; ++j)
      triangles.insert(triangles.end(), {bottomCentre, bottom(j), bottom(j + 1), topCentre, top(j + 1), top(j), bottom(j),
                                         top(j), top(j + 1), bottom(j), top(j + 1), bottom(j + 1)});
    SetMesh(points, std::move(triangles));
  }

  itk::LightObject::Pointer Cylinder::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  bool Cylinder::IsIndexInsideShape(const Point3D& p) const
  {
    // The height check bounds y; the radial check ignores y, so the shape is a round column.
    return std::abs(p[1]) <= 1 && p[0] * p[0] + p[2] * p[2] <= 1;
  }

  // pi * r^2 * h with r = 1 and h = 2.
  ScalarType Cylinder::GetIndexVolume() const { return 2.0 * M_PI; }
}
