#include "OrvekFiber2DDisplay.h"

#include "MitkFiberMapper2D.h"

#include <mitkColorProperty.h>
#include <mitkDataNode.h>

namespace Orvek
{
  namespace Fiber
  {
    bool Get2DDisplaySwitch(bool&)
    {
      // No 2D settings widget is built in this library yet.
      return false;
    }

    void SetupFiberNode(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle, FiberNodeData& entry)
    {
      node->SetBoolProperty("pickable", false);
      node->SetBoolProperty("Fiber2DfadeEFX", false);
      node->SetVisibility(true);
      // No 2D settings widget: the default thickness.
      node->SetFloatProperty("Fiber2DSliceThickness", 0.5f);
      entry.m_MapperData.m_Bundle = bundle;
      node->AddProperty("color", mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), nullptr, false);
    }

    void UpdateMapperIndices(FiberNodeData& entry)
    {
      if (auto* mapper2D = dynamic_cast<mitk::MitkFiberMapper2D*>(entry.m_Mapper2D.GetPointer()))
        mapper2D->UpdateIndices();
    }
  } // namespace Fiber
} // namespace Orvek
