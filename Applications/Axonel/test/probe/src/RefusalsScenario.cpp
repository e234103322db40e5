// Work that ends with an error, as a user meets it, and what the window takes afterwards: open a
// tractogram (AXONEL_PROBE_FILE) with File > Open, then each damaged copy named in
// AXONEL_PROBE_DAMAGED (";" between them; the key of each case is its file's suffix), answering
// the error box; then open the two files of AXONEL_PROBE_MAP_FILES (an anatomy and a tractogram,
// in one folder), take the anatomy as the reference and click "Density image" on the tractogram,
// answering its error box (case "density"; "density.nodes_added" counts the nodes it added).
//
// After each case, through the X server (xdotool) as a user does it: a click on the menu bar's
// first menu ("<case>.menu_opens"), and a key typed into the minimum length field of the analysis
// view ("<case>.key_reaches_field"); the report also gives the cursor ("<case>.cursor": "arrow"
// when no tool sets one) and whether a progress bar shows ("<case>.bar_hidden"). The error box's
// text is "<case>.message".
#include "ProbeSupport.h"

#include <QmitkDataStorageComboBox.h>
#include <QmitkTestingWorkbench.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSpinBox>

namespace
{
  // A click on the menu bar's first title: the menu opens when the window takes input. The menu
  // is closed again.
  void ClickMenuBar(probe::Run& run, const QString& prefix)
  {
    QMenuBar* bar = run.window->menuBar();
    if (!bar || bar->actions().isEmpty())
      return run.write("error", "no menu bar");
    if (!probe::ClickThroughX(bar, bar->actionGeometry(bar->actions().front()).center()))
      return run.write("error", "xdotool failed");
    const bool opened = probe::WaitFor([] { return probe::ShownMenu() != nullptr; }, 2000);
    run.write(prefix + "menu_opens", opened ? 1 : 0);
    if (QMenu* menu = probe::ShownMenu())
      menu->close();
    probe::Wait(100);
  }

  // A key typed into the minimum length field: a leading zero, which changes the text and not the
  // value.
  void TypeIntoField(probe::Run& run, const QString& prefix)
  {
    auto* spin = run.window->findChild<QSpinBox*>("spnMinFiberLength");
    QLineEdit* edit = spin ? spin->findChild<QLineEdit*>() : nullptr;
    if (!edit)
      return run.write("error", "no minimum length field");
    const QString text = edit->text();
    probe::ActivateWindow(run.window);
    spin->setFocus(Qt::OtherFocusReason);
    probe::Wait(200);
    edit->deselect();
    edit->setCursorPosition(0);
    if (!probe::XdoTool({"key", "0"}))
      return run.write("error", "xdotool failed");
    const bool reached = probe::WaitFor([&] { return edit->text() == "0" + text; }, 2000);
    run.write(prefix + "key_reaches_field", reached ? 1 : 0);
    spin->clearFocus();
  }

  void CheckInput(probe::Run& run, const QString& prefix)
  {
    probe::Wait(300);
    run.write(prefix + "bar_hidden", probe::ProgressShown(run.window) ? 0 : 1);
    const QCursor* cursor = QApplication::overrideCursor();
    const Qt::CursorShape shape = cursor ? cursor->shape() : run.window->cursor().shape();
    run.write(prefix + "cursor", shape == Qt::ArrowCursor ? QString("arrow") : QString::number(shape));
    ClickMenuBar(run, prefix);
    TypeIntoField(run, prefix);
  }

  void Play(probe::Run& run)
  {
    const QmitkTesting::WorkbenchPage page;
    const mitk::DataStorage::Pointer storage = page.GetDataStorage();
    if (!probe::OpenFiles(run, {qEnvironmentVariable("AXONEL_PROBE_FILE")}))
      return run.write("error", "no File > Open action");
    probe::Wait(500);

    for (const QString& damaged : qEnvironmentVariable("AXONEL_PROBE_DAMAGED").split(';', Qt::SkipEmptyParts))
    {
      const QString prefix = QFileInfo(damaged).suffix() + ".";
      probe::OpenFiles(run, {damaged}, prefix + "message");
      CheckInput(run, prefix);
    }

    const QStringList mapFiles = qEnvironmentVariable("AXONEL_PROBE_MAP_FILES").split(';', Qt::SkipEmptyParts);
    if (mapFiles.size() != 2)
      return run.write("refusals_done", 1);
    probe::OpenFiles(run, mapFiles, "map_files.message");
    probe::Wait(300);
    const mitk::DataNode::Pointer anatomy = storage->GetNamedNode(QFileInfo(mapFiles[0]).baseName().toStdString());
    const mitk::DataNode::Pointer bundle = storage->GetNamedNode(QFileInfo(mapFiles[1]).baseName().toStdString());
    auto* box = run.window->findChild<QmitkDataStorageComboBox*>("cboAnatImage");
    if (!anatomy || !bundle || !box)
      return run.write("error", "the anatomy or the tractogram of the map did not open");
    box->SetSelectedNode(anatomy);
    probe::Wait(300);
    const unsigned int nodes = storage->GetAll()->Size();
    {
      probe::ModalAnswerer answerer(nullptr, [&run](QMessageBox* messageBox) {
        run.write("density.message", messageBox->text().simplified());
        messageBox->accept();
      });
      if (!page.RunContextMenuEntry({bundle}, "Density image"))
        return run.write("error", "no \"Density image\" entry on the tractogram");
    }
    run.write("density.nodes_added", static_cast<int>(storage->GetAll()->Size()) - static_cast<int>(nodes));
    CheckInput(run, "density.");
    run.write("refusals_done", 1);
  }

  [[maybe_unused]] const bool registered = probe::AddScenario("refusals", &Play);
}
