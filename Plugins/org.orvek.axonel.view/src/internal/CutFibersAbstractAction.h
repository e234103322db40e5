#pragma once

#include <mitkIContextMenuAction.h>

#include <string>

// Cuts the streamlines of the last selected node (a fiber dataset or tract group, or every
// dataset of the "Tracts" category node) with the one selection object selected before it,
// into new nodes. The concrete class says which parts are kept.
class CutFibersAbstractAction : public mitk::IContextMenuAction
{
public:
  void Run(const QList<mitk::DataNode::Pointer>& selectedNodes) override;
  void SetDataStorage(mitk::DataStorage* dataStorage) override { m_DataStorage = dataStorage; }
  void SetSmoothed(bool) override {}
  void SetDecimated(bool) override {}
  void SetFunctionality(berry::QtViewPart*) override {}
  // "Outside" keeps the parts outside the region, anything else the parts inside.
  virtual std::string GetCutName() const = 0;

private:
  mitk::DataStorage* m_DataStorage = nullptr;
};
