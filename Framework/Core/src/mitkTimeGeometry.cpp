/*
 * Supplies TimeGeometry operations built on the subclass's per-step geometry lookup: per-step
 * clones and raw pointers, time-point lookup through TimePointToTimeStep, and world bounds,
 * diagonal and center pooled over every step. GetMTime reports the newest of the object's own
 * modification time and those of all step geometries.
 */
#include "mitkTimeGeometry.h"

#include <algorithm>
#include <limits>

namespace mitk
{
  BaseGeometry::Pointer TimeGeometry::GetGeometryCloneForTimeStep(TimeStepType timeStep) const
  {
    auto geometry = GetGeometryForTimeStep(timeStep);
    return geometry ? geometry->Clone() : nullptr;
  }

  BaseGeometry* TimeGeometry::GetGeometryPointerForTimeStep(TimeStepType timeStep) const
  {
    return GetGeometryForTimeStep(timeStep).GetPointer();
  }

  BaseGeometry::Pointer TimeGeometry::GetGeometryForTimePoint(TimePointType timePoint) const
  {
    // An invalid time point gives null instead of being mapped to a step.
    if (!IsValidTimePoint(timePoint))
      return nullptr;
    return GetGeometryForTimeStep(TimePointToTimeStep(timePoint));
  }

  bool TimeGeometry::IsValid() const { return CountTimeSteps() > 0; }

  BoundsArrayType TimeGeometry::GetBoundsInWorld() const
  {
    BoundsArrayType result;
    for (int i = 0; i < 3; ++i)
    {
      // Starting each minimum at max and each maximum at lowest lets the first geometry's bounds
      // take over; with no geometries, the result stays inverted, with minimum above maximum.
      result[2 * i] = std::numeric_limits<ScalarType>::max();
      result[2 * i + 1] = std::numeric_limits<ScalarType>::lowest();
    }
    for (TimeStepType t = 0; t < CountTimeSteps(); ++t)
    {
      auto geometry = GetGeometryForTimeStep(t);
      if (!geometry)
        continue;
      // For example, steps bounded by x in [0, 10] and x in [-5, 4] give x in [-5, 10].
      const auto b = geometry->GetWorldBounds();
      for (int i = 0; i < 3; ++i)
      {
        result[2 * i] = std::min(result[2 * i], b[2 * i]);
        result[2 * i + 1] = std::max(result[2 * i + 1], b[2 * i + 1]);
      }
    }
    return result;
  }

  ScalarType TimeGeometry::GetDiagonalLengthInWorld() const
  {
    const auto b = GetBoundsInWorld();
    ScalarType sum = 0;
    // Per-axis extents of 3, 4 and 0 give a diagonal of 5.
    for (int i = 0; i < 3; ++i)
      sum += (b[2 * i + 1] - b[2 * i]) * (b[2 * i + 1] - b[2 * i]);
    return std::sqrt(sum);
  }

  Point3D TimeGeometry::GetCenterInWorld() const
  {
    const auto b = GetBoundsInWorld();
    Point3D c;
    for (int i = 0; i < 3; ++i)
      c[i] = (b[2 * i] + b[2 * i + 1]) / 2.0;
    return c;
  }

  itk::ModifiedTimeType TimeGeometry::GetMTime() const
  {
    itk::ModifiedTimeType time = Superclass::GetMTime();
    for (TimeStepType t = 0; t < CountTimeSteps(); ++t)
    {
      auto geometry = GetGeometryForTimeStep(t);
      if (geometry)
        time = std::max(time, geometry->GetMTime());
    }
    return time;
  }
}
