/*
 * Mirrors each selected fiber dataset along the subclass's axis by setting its MirrorFibers
 * trigger. Plain bundles are first reported and dropped. A reference anatomy must exist before any
 * node is touched. The bounds guard spans all the triggers, so the views are refitted when the
 * mirroring changed the scene bounds.
 */
#include "FlipFibersAbstractAction.h"

#include "GetAnatNodeWarn.h"
#include "PlainBundle.h"
#include "TriggerProperty.h"

#include <OrvekDataManager.h>
#include <OrvekPropertyKeys.h>
#include <OrvekReinitOnBoundsChangeScopeGuard.h>

#include <mitkRenderingManager.h>

void FlipFibersAbstractAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  // The storage is needed both for the anatomy lookup and for the guard.
  if (!m_DataStorage)
    return;
  const QList<mitk::DataNode::Pointer> nodes = WithoutPlainBundles(selectedNodes, "mirror");
  if (nodes.isEmpty())
    return;
  const Orvek::DataManager dataManager(m_DataStorage);
  // The engine mirrors about the anatomy's centre; a peaks image will do.
  if (!GetAnatNodeWarn(dataManager, false))
    return;
  // Lives until the end of Run, past the last trigger and the render request.
  Orvek::Geometry::ReinitOnBoundsChangeScopeGuard guard(m_DataStorage);
  for (const mitk::DataNode::Pointer& node : nodes)
    SetTrigger(node, Orvek::PropertyKeys::MirrorFibers, GetAxis(), -1);
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
