#pragma once

#include <itkSmartPointer.h>

#include <array>

namespace mitk
{
  class BaseGeometry;
  class DataStorage;
  class Image;
}

namespace Orvek
{
  namespace Geometry
  {
    // World bounds: x min, x max, y min, y max, z min, z max (millimetres).
    using Bounds = std::array<double, 6>;

    // Axis-aligned world bounds of the geometry's eight corners. Each minimum starts at 99999
    // and each maximum at -99999, which is also the result for a null geometry.
    Bounds GetBoundingBox(mitk::BaseGeometry* geometry);

    // World bounds of the visible nodes that do not carry "includeInBoundingBox" false. An
    // empty scene (or a null storage) gives the empty box of GetBoundingBox(nullptr).
    Bounds GetSceneBounds(mitk::DataStorage* storage);

    // The 3-D image of one time step (null for a null image).
    itk::SmartPointer<mitk::Image> GetImageForSelectedTime(const mitk::Image* image, unsigned int timeStep);
  }
}
