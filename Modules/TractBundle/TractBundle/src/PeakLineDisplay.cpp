/*
 * Reads two display values for peak lines: the smallest voxel spacing of a geometry, and a node's
 * line width, which stays 1 when the node lacks that property.
 */
#include "PeakLineDisplay.h"

#include <mitkBaseGeometry.h>
#include <mitkDataNode.h>

#include <algorithm>

namespace Orvek
{
  namespace Fiber
  {
    double SmallestSpacing(const mitk::BaseGeometry& geometry)
    {
      const mitk::Vector3D spacing = geometry.GetSpacing();
      return std::min({spacing[0], spacing[1], spacing[2]});
    }

    float PeakLineWidth(const mitk::DataNode& node)
    {
      float width = 1.0f;
      node.GetFloatProperty("shape.linewidth", width);
      return width;
    }
  } // namespace Fiber
} // namespace Orvek
