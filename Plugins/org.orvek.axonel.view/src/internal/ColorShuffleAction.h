#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// Gives the selected bundles and regions distinct colours; on the "Tracts" or "ROIs" node alone,
// asks the category to give its children distinct colours.
class ColorShuffleAction : public QObject, public mitk::IContextMenuAction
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
