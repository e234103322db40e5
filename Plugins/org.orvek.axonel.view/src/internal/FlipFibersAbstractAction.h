#pragma once

#include <mitkIContextMenuAction.h>

// Mirrors the streamlines of every selected fiber dataset about the centre of the reference
// anatomy along one axis, then fits the views again when the scene bounds changed.
class FlipFibersAbstractAction : public mitk::IContextMenuAction
{
public:
  void Run(const QList<mitk::DataNode::Pointer>& selectedNodes) override;
  void SetDataStorage(mitk::DataStorage* dataStorage) override { m_DataStorage = dataStorage; }
  void SetSmoothed(bool) override {}
  void SetDecimated(bool) override {}
  void SetFunctionality(berry::QtViewPart*) override {}
  // 0 left-right, 1 anterior-posterior, 2 inferior-superior.
  virtual int GetAxis() const = 0;

private:
  mitk::DataStorage* m_DataStorage = nullptr;
};
