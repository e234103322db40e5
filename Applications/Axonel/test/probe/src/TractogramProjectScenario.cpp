// A tractogram that a TrackVis file cannot hold (an MRtrix file opened without an anatomy) kept
// by a project, with the File menu's project entries clicked through the X server (xdotool):
// "tractogram-project-save" opens AXONEL_PROBE_FILE with File > Open and saves the project as
// AXONEL_PROBE_PROJECT with File > Save Project...; "tractogram-project-open" opens that project
// with File > Open Project... in a program that has nothing loaded. Both write what a user sees
// of the session (DescribeSession), the first bundle's "fibers" and "points" and a "digest" of its
// points in fiber order; a message box of either run is written as "message" ("<title>: <text>",
// several joined by " | "), and the question whether to replace a file is answered Yes.
#include "ProbeSupport.h"

#include <QmitkTestingFileDialog.h>
#include <QmitkTestingWorkbench.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkNodePredicateDataType.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>

namespace
{
  // The first bundle's fiber and point counts and a digest of its points (as floats, in fiber
  // order).
  void DescribeBundle(probe::Run& run)
  {
    const mitk::DataNode::Pointer node = QmitkTesting::WorkbenchPage().GetDataStorage()->GetNode(
      mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    auto* bundle = node ? dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()) : nullptr;
    vtkPolyData* polyData = bundle ? bundle->GetFiberPolyData().Get() : nullptr;
    if (!polyData || !polyData->GetLines())
      return run.write("fibers", "(no bundle data)");
    QCryptographicHash digest(QCryptographicHash::Sha1);
    qint64 points = 0;
    auto cells = vtk::TakeSmartPointer(polyData->GetLines()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell())
    {
      vtkIdType count = 0;
      const vtkIdType* ids = nullptr;
      cells->GetCurrentCell(count, ids);
      for (vtkIdType j = 0; j < count; ++j)
      {
        double p[3];
        polyData->GetPoint(ids[j], p);
        const float f[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
        digest.addData(QByteArrayView(reinterpret_cast<const char*>(f), sizeof f));
      }
      points += count;
    }
    run.write("fibers", static_cast<qlonglong>(bundle->GetNumFibers()));
    run.write("points", points);
    run.write("digest", QString::fromLatin1(digest.result().toHex()));
  }

  // Clicks File > <entry> through the X server and chooses the file in its dialog; message boxes
  // are written as "message" and closed. False when the entry could not be clicked or the dialog
  // did not come.
  bool ClickProjectEntry(probe::Run& run, const QString& entry, const QString& file)
  {
    bool chosen = false;
    QStringList messages;
    {
      probe::ModalAnswerer answerer(
        [&chosen, &file](QFileDialog* dialog) { chosen = QmitkTesting::ChooseInFileDialog(dialog, file) || chosen; },
        [&messages](QMessageBox* box) {
          messages << box->windowTitle() + ": " + box->text().simplified();
          // The question whether to replace a file is answered Yes.
          if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->click();
          else
            box->accept();
        });
      probe::ActivateWindow(run.window);
      if (!probe::ClickMenuEntryThroughX(run.window, "File", entry))
        return false;
      // The work runs after the dialog; then the window is idle with no modal window.
      probe::WaitFor([&chosen] { return chosen && !QApplication::activeModalWidget(); }, 60000);
      probe::Wait(500);
    }
    if (!messages.isEmpty())
      run.write("message", messages.join(" | "));
    return chosen;
  }

  void Save(probe::Run& run)
  {
    if (!probe::OpenFiles(run, {qEnvironmentVariable("AXONEL_PROBE_FILE")}))
      return run.write("error", "File > Open could not be clicked");
    probe::Wait(500);
    if (!ClickProjectEntry(run, "Save Project...", qEnvironmentVariable("AXONEL_PROBE_PROJECT")))
      return run.write("error", "File > Save Project... could not be clicked");
    probe::DescribeSession(run, QString());
    DescribeBundle(run);
  }

  void Open(probe::Run& run)
  {
    if (!ClickProjectEntry(run, "Open Project...", qEnvironmentVariable("AXONEL_PROBE_PROJECT")))
      return run.write("error", "File > Open Project... could not be clicked");
    probe::DescribeSession(run, QString());
    DescribeBundle(run);
  }

  [[maybe_unused]] const bool saveRegistered = probe::AddScenario("tractogram-project-save", &Save);
  [[maybe_unused]] const bool openRegistered = probe::AddScenario("tractogram-project-open", &Open);
}
