#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Adds a "Binary Map" node: the voxels of the reference anatomy's grid that the visible
// streamlines pass through.
class BinaryImageAction : public QObject, public mitk::IContextMenuAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  void Run(const QList<mitk::DataNode::Pointer>& selectedNodes) override;
  void SetDataStorage(mitk::DataStorage* dataStorage) override { m_DataStorage = dataStorage; }
  void SetSmoothed(bool) override {}
  void SetDecimated(bool) override {}
  void SetFunctionality(berry::QtViewPart*) override {}

private:
  mitk::DataStorage* m_DataStorage = nullptr;
};
