#include "DensityImageAction.h"

#include "GetAnatNodeWarn.h"
#include "TractDensityImage.h"

#include <OrvekDataManager.h>

#include <mitkImageCast.h>
#include <mitkLevelWindowProperty.h>
#include <mitkPropertyKeys.h>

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

  mitk::Image::Pointer image;
  mitk::CastToMitkImage(map, image);
  map = nullptr;
  auto node = mitk::DataNode::New();
  node->SetData(image);
  node->SetName("Density Map");
  node->SetBoolProperty(mitk::PropertyKeys::Binary, false);
  node->SetBoolProperty("outline binary", false);
  mitk::LevelWindow levelWindow(127.5, 255);
  levelWindow.SetAuto(image, true, true, 0);
  node->SetProperty(mitk::PropertyKeys::LevelWindow, mitk::LevelWindowProperty::New(levelWindow));
  m_DataStorage->Add(node);
}
