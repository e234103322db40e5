#pragma once
// The calls of the engine into the fiber mappers and the 2D fiber settings widget, kept in one
// place.

#include "OrvekFiberNodeData.h"

namespace Orvek
{
  namespace Fiber
  {
    // The checked state of the current 2D settings widget's display toggle into on; false when
    // no widget exists.
    bool Get2DDisplaySwitch(bool& on);
    // Both mappers of the entry re-upload the visible-fiber index list.
    void UpdateMapperIndices(FiberNodeData& entry);
  } // namespace Fiber
} // namespace Orvek
