#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>
#include <QString>

// Colours the streamlines of one bundle by one number per streamline read from a text file,
// clamped as the user chooses in LoadTextActionDialog.
class LoadTextAction : public QObject, public mitk::IContextMenuAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  // Settings key of the last folder (shared with the fiber saver and the statistics export).
  static const QString DEFAULT_DIR;

  void Run(const QList<mitk::DataNode::Pointer>& selectedNodes) override;
  void SetDataStorage(mitk::DataStorage* dataStorage) override { m_DataStorage = dataStorage; }
  void SetSmoothed(bool) override {}
  void SetDecimated(bool) override {}
  void SetFunctionality(berry::QtViewPart*) override {}

private:
  mitk::DataStorage* m_DataStorage = nullptr;
};
