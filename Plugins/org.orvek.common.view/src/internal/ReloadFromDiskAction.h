#pragma once

#include <mitkIContextMenuAction.h>

#include <QObject>

// "Reload from disk": reads each selected node's "full_path" again and replaces the node by
// what was read (new top-level nodes). A file that is gone or cannot be read is reported by
// name and its node stays.
class ReloadFromDiskAction : public QObject, public mitk::IContextMenuAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  ~ReloadFromDiskAction() override;

  void Run(const QList<mitk::DataNode::Pointer>& selectedNodes) override;
  void SetDataStorage(mitk::DataStorage* dataStorage) override;
  void SetSmoothed(bool) override {}
  void SetDecimated(bool) override {}
  void SetFunctionality(berry::QtViewPart*) override {}

private:
  // Reads the file into the storage; false, after telling the user, when nothing could be read.
  bool Reload(const std::string& path);

  mitk::DataStorage::Pointer m_DataStorage;
};
