#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Adds, for each selected image or multi-label segmentation, a binary region of interest of its
// voxels of value 0.5 or more, under the "ROIs" node.
class ConvertToBinaryROIAction : public QObject, public mitk::IContextMenuAction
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
