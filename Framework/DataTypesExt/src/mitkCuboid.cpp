/*
 * Builds the box mesh from its eight corners, twelve triangles in all, and tests points against
 * the box [-1, 1]^3.
 */
#include "mitkCuboid.h"

#include <cmath>

namespace mitk
{
  Cuboid::Cuboid()
  {
    std::vector<double> points;
    // Bit 0 of the corner number picks x, bit 1 y and bit 2 z: corner 6 is (-1, 1, 1).
    for (int i = 0; i < 8; ++i)
    {
      points.push_back((i & 1) ? 1.0 : -1.0);
      points.push_back((i & 2) ? 1.0 : -1.0);
      points.push_back((i & 4) ? 1.0 : -1.0);
    }
    // Two triangles per face; SetMesh turns them outward.
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    std::vector<vtkIdType> triangles;
    for (const auto& f : faces)
      triangles.insert(triangles.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    SetMesh(points, std::move(triangles));
  }

  itk::LightObject::Pointer Cuboid::InternalClone() const
  {
    itk::LightObject::Pointer result(new Self(*this));
    result->UnRegister();
    return result;
  }

  bool Cuboid::IsIndexInsideShape(const Point3D& p) const
  {
    // Uses <= so points on the faces count as inside.
    return std::abs(p[0]) <= 1 && std::abs(p[1]) <= 1 && std::abs(p[2]) <= 1;
  }

  // The box has side 2, so its volume is 2^3.
  ScalarType Cuboid::GetIndexVolume() const { return 8.0; }
}
