#pragma once

namespace mitk
{
  class Image;

  struct ImageValueRange
  {
    bool valid = false;
    double min = 0;
    double max = 0;
  };

  // Smallest and largest finite value of one time step (or of its central z slice) in one
  // component of the pixels.
  ImageValueRange ComputeImageValueRange(const Image* image, unsigned int timeStep, bool centralSliceOnly,
                                         unsigned int component);
}
