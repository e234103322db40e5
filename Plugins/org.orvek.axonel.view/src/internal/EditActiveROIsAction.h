#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Lets the user edit the active regions of the first selected tract group; a group left
// without any is removed.
class EditActiveROIsAction : public QObject, public mitk::IContextMenuAction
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
