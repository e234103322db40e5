#pragma once

#include <mitkIContextMenuAction.h>

// Saves the visible streamlines of the selection: the "Tracts" category node (all datasets in
// one bundle), or tract groups, or fiber datasets, never a mix. The concrete class says where
// to: a file the user chooses, or a new node. A plain fiber bundle, which the engine does not
// manage, is saved whole into a file.
class SaveVisibleFibersAction : public mitk::IContextMenuAction
{
public:
  void Run(const QList<mitk::DataNode::Pointer>& selectedNodes) override;
  void SetDataStorage(mitk::DataStorage*) override {}
  void SetSmoothed(bool) override {}
  void SetDecimated(bool) override {}
  void SetFunctionality(berry::QtViewPart*) override {}
  // "file" or "dm".
  virtual const char* SaveToWhat() = 0;
};
