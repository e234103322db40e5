#include "BinaryImageAction.h"

#include "GetAnatNodeWarn.h"
#include "TractDensityImage.h"

#include <OrvekDataManager.h>

#include <utility>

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

  m_DataStorage->Add(Orvek::Fiber::MakeMapNode<unsigned char>(std::move(map), "Binary Map", true));
}
