#pragma once
// The curvature value of every point of a bundle (the curvature colouring's first pass).

#include "FiberKernels.h"
#include "LaneIsa.h"

namespace Orvek::Fiber
{
  // Half-width of the window on each side of a point, along the fiber, in millimetres.
  constexpr double CurvatureWindow = 37.5;

  struct CurvatureRange
  {
    double min = 1.0;
    double max = 0.0;
  };

  // For point j of a cell of n points, with segment s running from point s to s + 1 (float
  // vector of the double differences, float length, float unit vector; an id outside the point
  // set is the origin):
  // - the window is the segments j-1, j-2, ... while the double sum of their lengths stays
  //   below the half-width and segment 0 is not reached, then j, j+1, ... likewise up to the
  //   last segment (each side takes at least one segment when it has one);
  // - m is the float sum of the window's unit vectors, in segment order, normalised;
  // - the value is 1 - mean(acos(m . u) in degrees) / 180 (1 for an empty window).
  // values[k] is the value of the k-th id of the connectivity (cell order). Returns the minimum
  // (starting at 1) and maximum (starting at 0) of the values. Threaded; the result does not
  // depend on the number of threads.
  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, double* values);

  // CurvatureValues with the given instruction set (SSE2 when the processor lacks it).
  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, double* values, LaneIsa isa);

  // CurvatureValues with each value stored rounded to the nearest float; the range is that of the
  // exact values.
  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, float* values);

  // The exact values of the points of fiber i, in cell order, into out (one thread).
  void FiberCurvatureValues(const FiberLines& lines, const PointCoords& points, vtkIdType i, double* out);
} // namespace Orvek::Fiber
