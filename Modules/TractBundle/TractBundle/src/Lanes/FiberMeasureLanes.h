#pragma once
// Lengths, bounds and orientation colours of fibers of consecutive float points, W points at a
// time, compiled per instruction set.

#include "FiberKernels.h"
#include "LaneIsa.h"

#include <cstddef>

namespace Orvek::Fiber
{
  // Fibers that MeasureFibersLanes measures side by side: each one's length is a float sum in its
  // own order, a chain of dependent additions; a group runs its chains together.
  constexpr int MeasureGroup = 4;

  // Doubles of scratch that MeasureFibersLanes needs for fibers of at most n points.
  std::size_t MeasureScratchDoubles(vtkIdType n);

  // Measures the count (at most MeasureGroup) fibers of the float points (x y z) whose fiber k has
  // the points starts[k] .. starts[k + 1] - 1: lengths[k] is its length (the rule of
  // PolylineLength), lo/hi are widened by the points in order (the rule of ExtendBounds) and, when
  // rgba is not null, a fiber of at least two points gets its orientation colours at its points'
  // places (4 bytes per point, those of ColorFiberByOrientation). Every instruction set gives the
  // same bits. scratch holds MeasureScratchDoubles(longest fiber) doubles. No allocation.
  void MeasureFibersLanes(LaneIsa isa, const float* points, const IdValue* starts, int count, float lo[3], float hi[3],
                          unsigned char* rgba, double* scratch, float* lengths);
} // namespace Orvek::Fiber
