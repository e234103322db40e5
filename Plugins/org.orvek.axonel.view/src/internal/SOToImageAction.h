#pragma once

#include <mitkDataStorage.h>
#include <mitkIContextMenuAction.h>

#include <QObject>

// Adds, for each selected selection object, a binary mask of its inside on the reference
// anatomy's grid, named after it with " mask".
class SOToImageAction : public QObject, public mitk::IContextMenuAction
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
  mitk::DataStorage::Pointer m_DataStorage;
};
