#pragma once
// The kernel of spline resampling: one fiber through three Kochanek splines (x, y, z over the
// cumulative point-to-point length), sampled at evenly spaced parameters. It reproduces, operation
// for operation, the points of VTK's pipeline vtkParametricSpline (open, by length, end
// derivatives 0) + vtkKochanekSpline + vtkParametricFunctionSource (float points), without
// creating an object per fiber.

#include <vtkType.h>

#include <cmath>
#include <vector>

namespace Orvek::Fiber
{
  // Shape parameters of the spline, the same at every point.
  struct SplineShape
  {
    double tension = 0;
    double continuity = 0;
    double bias = 0;
  };

  // Knots and coefficients of one fiber; one per thread, grown for a longer fiber than before and
  // reused, so that sampling allocates nothing once it has seen its longest fiber.
  struct SplineScratch
  {
    std::vector<double> knots;
    std::vector<double> coefficients; // per knot, x y z, 4 each

    // Room for a fiber of n points.
    void Reserve(vtkIdType n);
  };

  // Resolution of the spline through a fiber from its stored length: the number of point
  // distances that cover it, at most 10^8; 0 when the fiber has no length (it stays as it is).
  inline int SplineResolution(float length, float pointDistance)
  {
    const float segments = std::ceil(length / pointDistance);
    if (!(segments >= 1))
      return 0;
    return segments < 1.0e8f ? static_cast<int>(segments) : 100000000;
  }

  // Points that SampleSpline writes for a resolution: the resolution, at least 2, plus one.
  inline vtkIdType SplineSampleCount(int resolution)
  {
    return static_cast<vtkIdType>(resolution < 2 ? 2 : resolution) + 1;
  }

  // Samples the spline through the n >= 2 points (x y z floats) of one fiber at the parameters
  // i / R of its length, i = 0 .. R, R = max(resolution, 2), into out (3 SplineSampleCount floats):
  //  - the knots are the cumulative double lengths of the segments; a knot equal to the one before
  //    (a repeated point) replaces it, so the later point's values count;
  //  - per coordinate, a cubic Hermite piece per knot interval whose inner derivatives are the
  //    Kochanek tangents scaled for uneven spacing and whose end derivatives are 0;
  //  - each sample clamps its parameter to the knots, finds the first interval that ends at or
  //    after it and evaluates the piece there.
  // A fiber without length gives its first point R + 1 times. NaN and infinite coordinates give
  // NaN or infinite samples, never a fault. Allocates only to grow the scratch.
  void SampleSpline(const float* points, vtkIdType n, int resolution, const SplineShape& shape,
                    SplineScratch& scratch, float* out);
} // namespace Orvek::Fiber
