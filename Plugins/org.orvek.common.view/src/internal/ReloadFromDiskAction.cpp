/*
 * Re-reads each selected node's file through IOUtil into the data storage. The old node is removed
 * only when Reload reports that something was added. Nodes without a full path property are
 * skipped silently. A path that is missing or is not a regular file gets a message and is skipped.
 * Reload turns exceptions into message text and shows that message after its busy scope has ended.
 */
#include "ReloadFromDiskAction.h"

#include <OrvekMainWindow.h>

#include <mitkIOUtil.h>
#include <mitkLogMacros.h>
#include <mitkProgressBar.h>
#include <mitkPropertyKeys.h>

#include <QFileInfo>
#include <QMessageBox>

namespace
{
  void Inform(const QString& text)
  {
    QMessageBox::information(Orvek::Common::MainWindow(), "Axonel", text, QMessageBox::Ok);
  }
}

ReloadFromDiskAction::~ReloadFromDiskAction() = default;

void ReloadFromDiskAction::SetDataStorage(mitk::DataStorage* dataStorage)
{
  m_DataStorage = dataStorage;
}

void ReloadFromDiskAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  // Checked once, before any node is looked at, so a missing storage reloads nothing and shows no
  // messages.
  if (m_DataStorage.IsNull())
  {
    MITK_ERROR << "Reload from disk: no data storage";
    return;
  }
  for (const auto& node : selectedNodes)
  {
    std::string path;
    // Null nodes and nodes lacking the path property are skipped with no message.
    if (!node || !node->GetStringProperty(mitk::PropertyKeys::FullPath, path))
      continue;
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    // A directory at the path counts as unreachable, just like a missing file.
    if (!info.exists() || !info.isFile())
    {
      Inform(QString("Can't reload from disk because the file has moved or you can't reach it with your current "
                     "setup. Original path was \"%1\".")
               .arg(file));
      continue;
    }
    // The node gives way only to what was read from its file.
    if (Reload(path) && m_DataStorage->Exists(node))
      m_DataStorage->Remove(node);
  }
}

bool ReloadFromDiskAction::Reload(const std::string& path)
{
  const QString file = QString::fromStdString(path);
  QString failure;
  {
    // The user waits for the file; a message comes after, with the window idle.
    const mitk::ProgressBar::BusyScope busy;
    try
    {
      // IOUtil::Load adds what it reads to the storage and returns the added nodes. A null or
      // empty result counts as a failure even when nothing is thrown.
      const auto added = mitk::IOUtil::Load(path, *m_DataStorage);
      if (added && added->Size() > 0)
        return true;
    }
    catch (const std::exception& e)
    {
      failure = QString::fromUtf8(e.what());
    }
  }
  // An empty failure text means Load returned nothing without throwing. An exception message is
  // appended on a second line.
  if (failure.isEmpty())
    Inform(QString("Can't reload \"%1\" from disk: nothing could be read from it. The node was kept.").arg(file));
  else
    Inform(QString("Can't reload \"%1\" from disk. The node was kept.\n%2").arg(file, failure));
  return false;
}
