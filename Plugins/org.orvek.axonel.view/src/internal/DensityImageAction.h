#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Adds a "Density Map" node: per voxel of the reference anatomy's grid, the points of the
// visible streamlines, resampled densely, that fall into it (streamline length per voxel).
class DensityImageAction : public QObject, public mitk::IContextMenuAction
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
