#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// "Create 4D sequence...": one image whose time step i is the volume (time step 0) of the i-th
// selected image, in selection order, optionally removing the sources. Every selected node
// must hold an image of the first one's pixel type, size and channel count.
class MakeTimedSequenceAction : public QObject, public mitk::IContextMenuAction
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
