/*
 * Sets up fiber nodes for the default mappers. It reads the settings widget's 2D toggle, sets the
 * node's display properties and a white color, and binds the bundle to the entry's mapper data
 * without installing any fiber mapper.
 */
#include "OrvekFiber2DDisplay.h"

#include "Mappers2DSettingsWidget.h"

#include <mitkColorProperty.h>
#include <mitkDataNode.h>

namespace Orvek
{
  namespace Fiber
  {
    bool Get2DDisplaySwitch(bool& on)
    {
      // With no widget, on is left untouched and false is returned.
      if (!Mappers2DSettingsWidget::Instance)
        return false;
      on = Mappers2DSettingsWidget::Instance->m_Controls.btn2D->isChecked();
      return true;
    }

    void SetupFiberNode(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle, FiberNodeData& entry)
    {
      node->SetBoolProperty("pickable", false);
      node->SetBoolProperty("Fiber2DfadeEFX", false);
      node->SetVisibility(true);
      Mappers2DSettingsWidget::SetVisibility(node);
      Mappers2DSettingsWidget::SetFiberThickness(node);
      // Here the mapper data is a member held by value in the entry, not reached through a
      // pointer.
      entry.m_MapperData.m_Bundle = bundle;
      // The trailing false keeps an existing color property instead of replacing it.
      node->AddProperty("color", mitk::ColorProperty::New(1.0f, 1.0f, 1.0f), nullptr, false);
    }

    void UpdateMapperIndices(FiberNodeData&)
    {
      // The default mappers draw every fiber; nothing to re-upload.
    }
  } // namespace Fiber
} // namespace Orvek
