/*
 * Computes world-space axis-aligned bounds of one geometry or of a storage's visible scene, and
 * extracts the 3-D image of one time step. Both bounds functions return the same inverted sentinel
 * box when there is nothing to measure, so results can be compared value by value.
 */
#include "OrvekGeometry.h"

#include <mitkBaseGeometry.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkImageTimeSelector.h>
#include <mitkNodePredicateNot.h>
#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>
#include <mitkPropertyKeys.h>

#include <algorithm>

namespace Orvek
{
  namespace Geometry
  {
    namespace
    {
      // Minima start high and maxima low so the first corner replaces each of them.
      Bounds EmptyBounds() { return {99999, -99999, 99999, -99999, 99999, -99999}; }
    }

    Bounds GetBoundingBox(mitk::BaseGeometry* geometry)
    {
      Bounds bounds = EmptyBounds();
      if (!geometry)
        return bounds;
      for (int corner = 0; corner < 8; ++corner)
      {
        // The three bits of the corner number choose the side on each axis; for example corner 5
        // (binary 101) is x max, y min, z max, and 0 to 7 covers all eight corners.
        const bool x = (corner & 4) != 0, y = (corner & 2) != 0, z = (corner & 1) != 0;
        const mitk::Point3D p = geometry->GetCornerPoint(x, y, z);
        for (int axis = 0; axis < 3; ++axis)
        {
          // Axis 1 (y), for example, fills slots 2 and 3.
          bounds[2 * axis] = std::min(bounds[2 * axis], p[axis]);
          bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], p[axis]);
        }
      }
      return bounds;
    }

    Bounds GetSceneBounds(mitk::DataStorage* storage)
    {
      if (!storage)
        return EmptyBounds();
      // Only nodes that carry the property set to false are excluded; the Not keeps nodes that
      // lack it.
      auto excluded =
        mitk::NodePredicateProperty::New(mitk::PropertyKeys::IncludeInBoundingBox, mitk::BoolProperty::New(false));
      auto included = mitk::NodePredicateNot::New(excluded);
      auto subset = storage->GetSubset(included);
      auto geometry = storage->ComputeBoundingGeometry3D(subset, mitk::PropertyKeys::Visible, nullptr, nullptr);
      // A storage with nothing measurable gives the same sentinel as GetBoundingBox(nullptr).
      if (!geometry || geometry->CountTimeSteps() == 0)
        return EmptyBounds();
      const auto worldBounds = geometry->GetBoundsInWorld();
      Bounds bounds;
      for (int i = 0; i < 6; ++i)
        bounds[i] = worldBounds[i];
      return bounds;
    }

    itk::SmartPointer<mitk::Image> GetImageForSelectedTime(const mitk::Image* image, unsigned int timeStep)
    {
      if (!image)
        return nullptr;
      auto selector = mitk::ImageTimeSelector::New();
      selector->SetInput(image);
      selector->SetTimeNr(static_cast<int>(timeStep));
      // Computes the output now, so the returned image is filled.
      selector->UpdateLargestPossibleRegion();
      return selector->GetOutput();
    }
  }
}
