#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Switches every selected peaks image between peak lines and plain image display, then fits
// the views to the whole storage.
class TogglePeaksStatusAction : public QObject, public mitk::IContextMenuAction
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
