/*
 * Captures the scene bounds on construction and compares them on destruction. The views are
 * re-initialised from the storage's bounding objects only when at least one of the six values
 * differs.
 */
#include "OrvekReinitOnBoundsChangeScopeGuard.h"

#include <mitkRenderingManager.h>

namespace Orvek
{
  namespace Geometry
  {
    ReinitOnBoundsChangeScopeGuard::ReinitOnBoundsChangeScopeGuard(mitk::DataStorage* storage)
      : m_DataStorage(storage), m_Bounds(GetSceneBounds(storage))
    {
    }

    ReinitOnBoundsChangeScopeGuard::~ReinitOnBoundsChangeScopeGuard()
    {
      const Bounds now = GetSceneBounds(m_DataStorage);
      for (int i = 0; i < 6; ++i)
      {
        // Unequal or unordered (a NaN) both count as a change.
        if (!(now[i] == m_Bounds[i]))
        {
          // Returning after the first differing value re-initialises the views once.
          mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(m_DataStorage);
          return;
        }
      }
    }
  }
}
