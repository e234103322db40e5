#pragma once

#include <mitkPropertyKeys.h>
#include <FiberShape3D.h>
#include <mitkDataNode.h>
#include <mitkProperties.h>

#include <FiberMapperSupport.h>

#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

namespace mitk
{
  class BaseRenderer;

  using Orvek::Fiber::NewDefaultLookupTable;

  // The node's data as T, null without node or data of another type.
  template <class T>
  T* DataOf(const DataNode* node)
  {
    return node ? dynamic_cast<T*>(node->GetData()) : nullptr;
  }

  // The node exists and its "visible" for the renderer (falling back to the node's) is true.
  inline bool IsShownIn(const DataNode* node, const BaseRenderer* renderer)
  {
    if (!node)
      return false;
    bool visible = true;
    node->GetVisibility(visible, renderer, mitk::PropertyKeys::Visible);
    return visible;
  }

  // "3DClipping" without a plane (zero normal), "3DClippingPlaneId" -1, "3DClippingPlaneFlip"
  // false, for nodes that lack them (or all, with overwrite).
  inline void AddClippingDefaults(DataNode* node, const BaseRenderer* renderer, bool overwrite)
  {
    Orvek::Fiber::AddClippingDefaults(*node, renderer, overwrite);
  }
}
