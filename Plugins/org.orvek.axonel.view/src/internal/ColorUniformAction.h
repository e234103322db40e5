#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Asks for a colour and gives it to the selected bundles, to the bundles under the "Tracts" node,
// or to one tract group.
class ColorUniformAction : public QObject, public mitk::IContextMenuAction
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
