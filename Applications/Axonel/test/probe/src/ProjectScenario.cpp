// A project saved with File > Save Project... and opened in a new start with File > Open
// Project....
// "project-save": opens AXONEL_PROBE_FILE, makes a selection cuboid and a tract group with it
// and saves the project as AXONEL_PROBE_PROJECT. "project-open": opens that project in a
// program that has nothing loaded. Both then write what a user sees of the session under the
// same keys (the data manager's tree, the regions, the tract groups, the visible fibers and the
// statistics), widen the cuboid in the "Selection objects" panel and write what the tract
// group shows then. A message box, in either run, is reported as "error".
#include "ProbeSupport.h"

#include <QmitkTestingModalScript.h>
#include <QmitkTestingWorkbench.h>
#include <mitkNodePredicateDataType.h>

#include <QAction>
#include <QMainWindow>

namespace
{
  void Describe(probe::Run& run)
  {
    probe::DescribeSession(run, QString());
    // The tract group follows its region.
    const int visible = probe::WidenCuboid(run);
    if (visible >= 0)
      run.write("visible_after_resize", visible);
  }

  bool ClickWithFile(probe::Run& run, const char* actionName, const QString& file)
  {
    QAction* action = run.window->findChild<QAction*>(actionName);
    if (!action)
      return false;
    // One file dialog; a message box after it is an unexpected window, reported as "error".
    QmitkTesting::ModalScript script({QmitkTesting::AnswerFileDialog(nullptr, file)});
    const bool clicked = QmitkTesting::ClickAction(run.window, action);
    probe::Wait(500);
    return clicked;
  }

  void Save(probe::Run& run)
  {
    const QString file = qEnvironmentVariable("AXONEL_PROBE_FILE");
    if (!probe::OpenFiles(run, {file}))
      return run.write("error", "File > Open could not be clicked");
    probe::Wait(500);
    const mitk::DataNode::Pointer bundle = QmitkTesting::WorkbenchPage().GetDataStorage()->GetNode(
      mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    if (const QString failed = probe::MakeCuboidGroup(run, bundle); !failed.isEmpty())
      return run.write("error", failed);
    probe::Wait(1000);

    if (!ClickWithFile(run, "FileSaveSceneAction", qEnvironmentVariable("AXONEL_PROBE_PROJECT")))
      return run.write("error", "File > Save Project... could not be clicked");
    Describe(run);
  }

  void Open(probe::Run& run)
  {
    if (!ClickWithFile(run, "FileOpenSceneAction", qEnvironmentVariable("AXONEL_PROBE_PROJECT")))
      return run.write("error", "File > Open Project... could not be clicked");
    Describe(run);
  }

  [[maybe_unused]] const bool savedRegistered = probe::AddScenario("project-save", &Save);
  [[maybe_unused]] const bool openRegistered = probe::AddScenario("project-open", &Open);
}
