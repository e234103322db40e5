#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// "Toggle RGB view": switches the 2D mapper of 4-D images with three volumes between the RGB
// view and the plain image view.
class ToggleRGBAction : public QObject, public mitk::IContextMenuAction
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
