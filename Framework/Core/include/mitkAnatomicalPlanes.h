#pragma once

namespace mitk
{
  // View directions of the 2D windows; Original is the 3D window's.
  enum class AnatomicalPlane
  {
    Axial = 0,
    Sagittal = 1,
    Coronal = 2,
    Original = 3
  };
}
