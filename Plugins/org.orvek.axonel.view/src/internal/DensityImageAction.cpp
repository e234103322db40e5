#include "DensityImageAction.h"

#include "GetAnatNodeWarn.h"
#include "TractDensityImage.h"

#include <OrvekDataManager.h>

#include <exception>
#include <string>
#include <utility>

void DensityImageAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  const Orvek::DataManager dataManager(m_DataStorage);
  const mitk::DataNode* anatomy = GetAnatNodeWarn(dataManager, true);
  if (!anatomy)
    return;
  std::string failure;
  try
  {
    mitk::FilteredFiberBundle::Pointer streamlines = Orvek::Fiber::MergeSelectedStreamlines(selectedNodes, dataManager);
    if (!streamlines)
      return;
    // The merged bundle is this action's own: the datasets are not touched.
    streamlines->ResampleSpline(1.0f);
    itk::Image<float, 3>::Pointer map = Orvek::Fiber::GetTractDensityImage<float>(streamlines, anatomy, false, &failure);
    streamlines = nullptr;
    if (map)
    {
      m_DataStorage->Add(Orvek::Fiber::MakeMapNode<float>(std::move(map), "Density Map", false));
      return;
    }
  }
  catch (const std::exception& e)
  {
    failure = e.what();
  }
  Orvek::Fiber::TellMapFailed("density", failure);
}
