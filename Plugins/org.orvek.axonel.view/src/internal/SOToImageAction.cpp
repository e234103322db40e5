/*
 * Turns each selected surface into a mask image on the reference anatomy's grid and adds it to the
 * storage as a new node. It does nothing when no anatomy node or anatomy image is found. Each
 * surface is handled on its own, so one failure does not stop the rest.
 */
#include "SOToImageAction.h"

#include "EntryFailure.h"
#include "GetAnatNodeWarn.h"

#include <OrvekDataManager.h>
#include <OrvekFiberPredicates.h>

#include <mitkImage.h>
#include <mitkSurface.h>

#include <exception>
#include <iostream>

void SOToImageAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  const Orvek::DataManager dataManager(m_DataStorage);
  // GetAnatNodeWarn finds the reference anatomy node; without one the action ends.
  const mitk::DataNode* anatomy = GetAnatNodeWarn(dataManager, false);
  if (!anatomy)
    return;
  const auto* image = dynamic_cast<const mitk::Image*>(anatomy->GetData());
  if (!image)
    return;
  for (const mitk::DataNode::Pointer& selected : selectedNodes)
  {
    const auto* surface = dynamic_cast<const mitk::Surface*>(selected->GetData());
    // Selected nodes whose data is not a Surface are skipped.
    if (!surface)
      continue;
    try
    {
      auto node = mitk::DataNode::New();
      node->SetData(Orvek::Surface::SurfaceToImage(image, surface));
      node->SetName(selected->GetName() + " mask");
      m_DataStorage->Add(node);
    }
    catch (const std::exception& e)
    {
      std::cout << "SOToImageAction: Exception: " << e.what() << std::endl;
      WarnFailedFor(selected, "Making a mask", e.what());
    }
  }
}
