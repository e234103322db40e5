#pragma once

#include <PeakLineDisplay.h>

class vtkPolyData;

namespace mitk
{
  class PeakImage;

  // The image's peak lines, built on first use; null (logged once per flag) when they cannot be
  // built.
  vtkPolyData* GetPeakLines(PeakImage* image, bool& failureLogged);

  using Orvek::Fiber::ClipToSlab;
  using Orvek::Fiber::PeakLineWidth;
  using Orvek::Fiber::ShowPeakLines;

  // The smallest spacing of the image's geometry at time step 0.
  double SmallestSpacing(PeakImage* image);
}
