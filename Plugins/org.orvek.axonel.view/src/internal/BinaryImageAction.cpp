#include "BinaryImageAction.h"

#include "GetAnatNodeWarn.h"
#include "TractDensityImage.h"

#include <OrvekDataManager.h>

#include <exception>
#include <string>
#include <utility>

void BinaryImageAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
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
    auto map = Orvek::Fiber::GetTractDensityImage<unsigned char>(streamlines, anatomy, true, &failure);
    streamlines = nullptr;
    if (map)
    {
      m_DataStorage->Add(Orvek::Fiber::MakeMapNode<unsigned char>(std::move(map), "Binary Map", true));
      return;
    }
  }
  catch (const std::exception& e)
  {
    failure = e.what();
  }
  Orvek::Fiber::TellMapFailed("binary", failure);
}
