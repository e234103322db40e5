#pragma once
// Orientation colours from point directions, compiled per instruction set (with the fiber
// measures that share their lanes, FiberMeasureLanes.cpp).

#include "LaneIsa.h"

#include <vtkType.h>

namespace Orvek::Fiber
{
  // The colour of point j < n from its direction d = (dx[j], dy[j], dz[j]): the bytes of
  // |d / |d|| * 255 truncated and saturated (d kept when |d| is 0; NaN gives 0), then 255, into
  // rgba[4j .. 4j + 4). Every instruction set gives the same bytes.
  void OrientationColorsOfDirections(LaneIsa isa, const double* dx, const double* dy, const double* dz, vtkIdType n,
                                     unsigned char* rgba);
} // namespace Orvek::Fiber
