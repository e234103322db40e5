/*
 * Colours one filtered fiber bundle by a text file with one value per streamline. The selection is
 * checked first. A .txt file is then asked for, starting in the folder last stored under
 * DEFAULT_DIR. Its values are read and must match the streamline count exactly.
 * LoadTextActionDialog then lets the user choose the clamping, and its array colours the bundle. A
 * rejected selection or file leaves the bundle unchanged, most of them after a message.
 */
#include "LoadTextAction.h"

#include "LoadTextActionDialog.h"
#include "PlainBundle.h"
#include "StreamlineValuesFile.h"

#include <OrvekMainWindow.h>

#include <mitkFilteredFiberBundle.h>
#include <mitkRenderingManager.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include <vector>

const QString LoadTextAction::DEFAULT_DIR = "Orvek.RizizOrudoverUrid.DefaultDir";

void LoadTextAction::Run(const QList<mitk::DataNode::Pointer>& selectedNodes)
{
  if (selectedNodes.isEmpty())
    return;
  // Colouring takes one value list for one bundle, so several nodes are refused as a whole.
  if (selectedNodes.size() > 1)
  {
    QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel", "You must select only one tracts node.");
    return;
  }
  const mitk::DataNode::Pointer node = selectedNodes.front();
  if (IsPlainBundle(node))
  {
    // Colours by value are the filtered bundle's.
    TellPlainBundle(node, "colour");
    return;
  }
  auto* bundle = dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData());
  // A node holding neither kind of bundle is left without a message.
  if (!bundle)
    return;
  const std::size_t streamlines = bundle->GetNumFibers();
  // An empty bundle is refused before the file dialog opens.
  if (streamlines == 0)
  {
    QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel",
                         QString("The selected tracts (%1) contain no streamline to colour.")
                           .arg(QString::fromStdString(node->GetName())));
    return;
  }

  QSettings settings;
  const QString fileName = QFileDialog::getOpenFileName(
    Orvek::Common::MainWindow(), "Open", settings.value(DEFAULT_DIR, QDir::homePath()).toString(), "Text files (*.txt)");
  if (fileName.isEmpty())
    return;
  // The folder is stored only after a file was chosen; a cancel keeps the previous one.
  settings.setValue(DEFAULT_DIR, QFileInfo(fileName).path());

  // One value beyond the streamlines is kept: enough to tell that the file holds too many.
  std::vector<float> values;
  const std::size_t read = Orvek::Fiber::ReadStreamlineValues(fileName.toStdString(), streamlines + 1, values);
  // For example, with 100 streamlines at most 101 values are read: a file of 150 gives 101 and one
  // of 80 gives 80, and both are refused.
  if (read != streamlines)
  {
    QMessageBox::warning(
      Orvek::Common::MainWindow(), "Axonel",
      QString("Your txt file contains %1 values and is incompatible with the selected tracts (%2), which contains %3 "
              "streamlines.")
        .arg(read)
        .arg(QString::fromStdString(node->GetName()))
        .arg(streamlines));
    return;
  }

  // The dialog keeps a reference to values; the local vector outlives it, as the dialog requires.
  LoadTextActionDialog dialog(Orvek::Common::MainWindow(), values);
  // A cancel leaves the colours as they were.
  if (dialog.exec() != QDialog::Accepted)
    return;
  bundle->ColorFibersByArray(dialog.GetArray());
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
