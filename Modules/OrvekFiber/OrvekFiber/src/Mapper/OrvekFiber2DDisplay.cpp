/*
 * Reads the 2D display toggle of the fiber settings widget and asks an entry's 2D and 3D fiber
 * mappers to refresh their visible-fiber indices.
 */
#include "OrvekFiber2DDisplay.h"

#include "Mappers2DSettingsWidget.h"
#include "MitkFiberMapper2D.h"
#include "MitkFiberMapper3D.h"

namespace Orvek
{
  namespace Fiber
  {
    bool Get2DDisplaySwitch(bool& on)
    {
      // Without a widget instance, on is left untouched and false tells the caller that the toggle
      // could not be read.
      if (!Mappers2DSettingsWidget::Instance)
        return false;
      on = Mappers2DSettingsWidget::Instance->m_Controls.btn2D->isChecked();
      return true;
    }

    void UpdateMapperIndices(FiberNodeData& entry)
    {
      // Each mapper is refreshed only when it is of the fiber mapper type; an empty or different
      // mapper is skipped.
      if (auto* mapper = dynamic_cast<mitk::MitkFiberMapper2D*>(entry.m_Mapper2D.GetPointer()))
        mapper->UpdateIndices();
      if (auto* mapper = dynamic_cast<mitk::MitkFiberMapper3D*>(entry.m_Mapper3D.GetPointer()))
        mapper->UpdateIndices();
    }
  } // namespace Fiber
} // namespace Orvek
