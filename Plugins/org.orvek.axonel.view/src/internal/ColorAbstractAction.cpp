#include "ColorAbstractAction.h"

#include "GetAnatNodeWarn.h"

#include <OrvekDataManager.h>
#include <OrvekPropertyKeys.h>

#include <mitkRenderingManager.h>

void ColorAbstractAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (NeedAnat())
  {
    const Orvek::DataManager dataManager(m_DataStorage);
    if (!GetAnatNodeWarn(dataManager, true))
      return;
  }
  // The coding a bundle already has is no change: its observer does not run again.
  for (const mitk::DataNode::Pointer& node : selectedNodes)
    node->SetIntProperty(Orvek::PropertyKeys::ColorType, GetColoring());
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
