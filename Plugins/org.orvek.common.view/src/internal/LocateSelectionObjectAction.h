#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// "Locate" on selection objects: moves the crosshair of the standard display to the centre of
// the first selected object.
class LocateSelectionObjectAction : public QObject, public mitk::IContextMenuAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  void Run(const QList<mitk::DataNode::Pointer>& selectedNodes) override;
  void SetDataStorage(mitk::DataStorage*) override {}
  void SetSmoothed(bool) override {}
  void SetDecimated(bool) override {}
  void SetFunctionality(berry::QtViewPart*) override {}
};
