#include "ColorAbstractAction.h"

#include "GetAnatNodeWarn.h"
#include "PlainBundle.h"
#include "TriggerProperty.h"

#include <OrvekDataManager.h>
#include <OrvekPropertyKeys.h>

#include <mitkRenderingManager.h>

void ColorAbstractAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  const QList<mitk::DataNode::Pointer> nodes = WithoutPlainBundles(selectedNodes, "colour");
  if (nodes.isEmpty())
    return;
  if (NeedAnat())
  {
    const Orvek::DataManager dataManager(m_DataStorage);
    if (!GetAnatNodeWarn(dataManager, true))
      return;
  }
  // A request: the engine's observer applies the coding and puts "ColorType" back to -1; with
  // no observer (no analysis view) nothing stays pending.
  for (const mitk::DataNode::Pointer& node : nodes)
    SetTrigger(node, Orvek::PropertyKeys::ColorType, GetColoring(), -1);
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
