#pragma once
// Small synthetic bundles, regions and nodes for the engine tests.

#include <TestFibers.h>

#include <mitkCuboid.h>
#include <mitkDataNode.h>
#include <mitkEllipsoid.h>
#include <mitkFilteredFiberBundle.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <vector>

namespace OrvekFiberTest
{
  using Polyline = TestFibers::Fiber;

  // A bundle of the given polylines; points of fiber k follow those of fiber k-1.
  inline mitk::FilteredFiberBundle::Pointer MakeBundle(const std::vector<Polyline>& fibers)
  {
    return mitk::FilteredFiberBundle::New(TestFibers::Make(fibers));
  }

  // A straight line of n points from a to b.
  inline Polyline Line(std::array<double, 3> a, std::array<double, 3> b, int n)
  {
    Polyline line;
    for (int i = 0; i < n; ++i)
    {
      const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
      line.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
    return line;
  }

  // A helix around the z axis through (cx, cy): radius r, from z0 to z1, n points, turns turns.
  inline Polyline Helix(double cx, double cy, double r, double z0, double z1, int n, double turns)
  {
    Polyline helix;
    for (int i = 0; i < n; ++i)
    {
      const double t = static_cast<double>(i) / (n - 1);
      const double a = 2 * M_PI * turns * t;
      helix.push_back({cx + r * std::cos(a), cy + r * std::sin(a), z0 + t * (z1 - z0)});
    }
    return helix;
  }

  template <typename T>
  typename T::Pointer MakeObject(std::array<double, 3> centre, std::array<double, 3> half)
  {
    auto object = T::New();
    mitk::Vector3D spacing;
    mitk::Point3D origin;
    for (int k = 0; k < 3; ++k)
    {
      spacing[k] = half[k];
      origin[k] = centre[k];
    }
    object->GetGeometry(0)->SetSpacing(spacing);
    object->GetGeometry(0)->SetOrigin(origin);
    return object;
  }

  inline void MoveTo(mitk::BoundingObject* object, std::array<double, 3> centre)
  {
    mitk::Point3D origin;
    for (int k = 0; k < 3; ++k)
      origin[k] = centre[k];
    object->GetGeometry(0)->SetOrigin(origin);
    object->Modified();
  }

  inline mitk::DataNode::Pointer MakeNode(mitk::BaseData* data, const char* name)
  {
    auto node = mitk::DataNode::New();
    node->SetData(data);
    node->SetName(name);
    return node;
  }
} // namespace OrvekFiberTest
