#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Adds, for each selected region-of-interest image, a multi-label segmentation of its values
// under the reference anatomy. Without an anatomy, or for a node that is no image, it says why.
class ConvertToMultiLabelAction : public QObject, public mitk::IContextMenuAction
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
