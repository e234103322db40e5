#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Shows or hides the selected nodes in the three 2D windows (their renderer-specific
// "visible"); the 3D window and the global "visible" are left alone. Needs an analysis view.
class Toggle2DAction : public QObject, public mitk::IContextMenuAction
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
