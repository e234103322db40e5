#include "DensityImageAction.h"

#include "GetAnatNodeWarn.h"
#include "TractDensityImage.h"

#include <OrvekDataManager.h>

#include <utility>

void DensityImageAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  const Orvek::DataManager dataManager(m_DataStorage);
  const mitk::DataNode* anatomy = GetAnatNodeWarn(dataManager, true);
  if (!anatomy)
    return;
  mitk::FilteredFiberBundle::Pointer streamlines = Orvek::Fiber::MergeSelectedStreamlines(selectedNodes, dataManager);
  if (!streamlines)
    return;
  // The merged bundle is this action's own: the datasets are not touched.
  std::string failure;
  itk::Image<float, 3>::Pointer map;
  try
  {
    streamlines->ResampleSpline(1.0f);
    map = Orvek::Fiber::GetTractDensityImage<float>(streamlines, anatomy, false, &failure);
  }
  catch (const std::exception& e)
  {
    failure = e.what();
  }
  streamlines = nullptr;
  if (!map)
  {
    Orvek::Fiber::TellMapFailed("density", failure);
    return;
  }

  m_DataStorage->Add(Orvek::Fiber::MakeMapNode<float>(std::move(map), "Density Map", false));
}
