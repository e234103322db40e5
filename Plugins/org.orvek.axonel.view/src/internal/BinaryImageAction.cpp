#include "BinaryImageAction.h"

#include "GetAnatNodeWarn.h"
#include "TractDensityImage.h"

#include <OrvekDataManager.h>

#include <mitkImageCast.h>
#include <mitkLevelWindowProperty.h>
#include <mitkPropertyKeys.h>

void BinaryImageAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  const Orvek::DataManager dataManager(m_DataStorage);
  const mitk::DataNode* anatomy = GetAnatNodeWarn(dataManager, true);
  if (!anatomy)
    return;
  mitk::FilteredFiberBundle::Pointer streamlines = Orvek::Fiber::MergeSelectedStreamlines(selectedNodes, dataManager);
  if (!streamlines)
    return;
  std::string failure;
  auto map = Orvek::Fiber::GetTractDensityImage<unsigned char>(streamlines, anatomy, true, &failure);
  streamlines = nullptr;
  if (!map)
  {
    Orvek::Fiber::TellMapFailed("binary", failure);
    return;
  }

  mitk::Image::Pointer image;
  mitk::CastToMitkImage(map, image);
  map = nullptr;
  auto node = mitk::DataNode::New();
  node->SetData(image);
  node->SetBoolProperty(mitk::PropertyKeys::Binary, true);
  node->SetBoolProperty("outline binary", false);
  node->SetName("Binary Map");
  mitk::LevelWindow levelWindow(127.5, 255);
  levelWindow.SetWindowBounds(0, 1, true);
  node->SetProperty(mitk::PropertyKeys::LevelWindow, mitk::LevelWindowProperty::New(levelWindow));
  m_DataStorage->Add(node);
}
