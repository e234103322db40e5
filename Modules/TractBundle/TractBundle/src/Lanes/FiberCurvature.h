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
  // (starting at 1) and maximum (starting at 0) of the values. On the work team, paced per chunk
  // of fibers; the result does not depend on the number of threads.
  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, double* values);

  // CurvatureValues with the given instruction set (SSE2 when the processor lacks it).
  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, double* values, LaneIsa isa);

  // CurvatureValues with each value stored rounded to the nearest float; the range is that of the
  // exact values.
  CurvatureRange CurvatureValues(const FiberLines& lines, const PointCoords& points, float* values);

  // The exact values of the points of fiber i, in cell order, into out (one thread).
  void FiberCurvatureValues(const FiberLines& lines, const PointCoords& points, vtkIdType i, double* out);

  class ValueColorTable;

  // The curvature colouring: the values of all points, then the colour of each point id below
  // numTuples from its value, normalised to the values' range or capped at 1, with alpha 255.
  // Where fibers share a point id the later fiber's colour stays, as in cell order. Both passes
  // run on the work team, each paced per chunk of fibers; the colours do not depend on the number
  // of threads.
  void ColorByCurvature(const FiberLines& lines, const PointCoords& points, const ValueColorTable& table,
                        bool normalize, unsigned char* rgba, vtkIdType numTuples);
} // namespace Orvek::Fiber
