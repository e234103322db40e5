#pragma once
// The cell-data arrays that TrackVis files carry: float arrays, in order, while their values
// fit the header's ten slots.

#include <vtkFloatArray.h>

#include <vector>

class vtkPolyData;

namespace Orvek::Fiber
{
  constexpr int MaxTrackVisSlots = 10;
  std::vector<vtkFloatArray*> TrackVisProperties(vtkPolyData* polyData);
  std::vector<vtkFloatArray*> FloatProperties(vtkPolyData* polyData);
} // namespace Orvek::Fiber
