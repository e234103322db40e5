#pragma once

#include "OrvekGeometry.h"

namespace mitk
{
  class DataStorage;
}

namespace Orvek
{
  namespace Geometry
  {
    // Re-fits the views to the scene when the scene bounds at destruction differ from those
    // at construction. Put one around an operation that may move or resize data.
    class ReinitOnBoundsChangeScopeGuard
    {
    public:
      explicit ReinitOnBoundsChangeScopeGuard(mitk::DataStorage* storage);
      ~ReinitOnBoundsChangeScopeGuard();

      ReinitOnBoundsChangeScopeGuard(const ReinitOnBoundsChangeScopeGuard&) = delete;
      ReinitOnBoundsChangeScopeGuard& operator=(const ReinitOnBoundsChangeScopeGuard&) = delete;

    private:
      mitk::DataStorage* m_DataStorage;
      Bounds m_Bounds;
    };
  }
}
