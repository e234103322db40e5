/*
 * Display helpers for peak lines: the smallest voxel spacing of a geometry, default colour and
 * line-width properties, and reading the width back.
 */
#include "PeakLineDisplay.h"

#include <mitkPropertyKeys.h>
#include <mitkBaseGeometry.h>
#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkProperties.h>

#include <algorithm>

namespace Orvek
{
  namespace Fiber
  {
    double SmallestSpacing(const mitk::BaseGeometry& geometry)
    {
      const mitk::Vector3D spacing = geometry.GetSpacing();
      // Spacing (2, 2, 0.5) gives 0.5.
      return std::min({spacing[0], spacing[1], spacing[2]});
    }

    void AddPeakLineDefaults(mitk::DataNode& node, const mitk::BaseRenderer* renderer, bool overwrite)
    {
      node.AddProperty(mitk::PropertyKeys::Color, mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
      // The width is stored as a float property, which is the type PeakLineWidth reads.
      node.AddProperty("shape.linewidth", mitk::FloatProperty::New(1.0f), renderer, overwrite);
    }

    float PeakLineWidth(const mitk::DataNode& node)
    {
      // Falls back to 1 when the property is missing.
      float width = 1.0f;
      node.GetFloatProperty("shape.linewidth", width);
      return width;
    }
  } // namespace Fiber
} // namespace Orvek
