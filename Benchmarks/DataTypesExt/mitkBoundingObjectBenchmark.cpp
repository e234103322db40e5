// Point-in-object tests as the region filtering runs them while an object is dragged.
#include "mitkCone.h"
#include "mitkCuboid.h"
#include "mitkCylinder.h"
#include "mitkEllipsoid.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
  // Kinds 0 to 2 give cuboid, ellipsoid and cylinder, and any other value gives a cone; GetPointer
  // turns each into the common base pointer type.
  mitk::BoundingObject::Pointer Make(int kind)
  {
    switch (kind)
    {
      case 0: return mitk::Cuboid::New().GetPointer();
      case 1: return mitk::Ellipsoid::New().GetPointer();
      case 2: return mitk::Cylinder::New().GetPointer();
      default: return mitk::Cone::New().GetPointer();
    }
  }

  void IsInside(benchmark::State& state)
  {
    auto object = Make(static_cast<int>(state.range(0)));
    mitk::Vector3D spacing;
    spacing[0] = 10;
    spacing[1] = 5;
    spacing[2] = 7;
    // Sets the spacing of the time step 0 geometry, which the IsInside tests then use.
    object->GetGeometry(0)->SetSpacing(spacing);
    // The fixed seed gives every run and every kind the same 100,000 points.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> coordinate(-12, 12);
    std::vector<mitk::Point3D> points(100000);
    for (auto& p : points)
      for (int i = 0; i < 3; ++i)
        p[i] = coordinate(random);
    for (auto _ : state)
    {
      int inside = 0;
      for (const auto& p : points)
        inside += object->IsInside(p);
      benchmark::DoNotOptimize(inside);
    }
    // Items are points tested: 100,000 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
    state.SetLabel(object->GetNameOfClass());
  }
}

BENCHMARK(IsInside)->DenseRange(0, 3);
BENCHMARK_MAIN();
