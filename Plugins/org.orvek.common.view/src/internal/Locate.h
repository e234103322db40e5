#pragma once

#include <mitkPoint.h>

namespace Orvek::CommonView
{
  // Moves the crosshair of every window to the point when the active editor of the active
  // window is the standard display; false (nothing moved) otherwise.
  bool MoveCrosshairTo(const mitk::Point3D& point);
}
