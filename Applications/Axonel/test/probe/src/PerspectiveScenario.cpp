// Views closed and made again while a tractogram is open, as a user does it: open
// AXONEL_PROBE_FILE with File > Open and choose Window > Reset Perspective ("opened", "reset");
// make a selection cuboid and a tract group with it ("group"), open the "RTT" view from the views
// tool bar, close it with its close button and reset the perspective again ("group_reset"). After
// each step the report gives what a user sees of the session ("<step>." followed by the keys of
// DescribeSession) and the fiber pixels of the 3D window ("<step>.fiber_pixels"); at the end the
// cuboid is widened ("visible_after_resize").
#include "ProbeSupport.h"

#include <QmitkRenderWindow.h>
#include <QmitkTestingWorkbench.h>
#include <mitkNodePredicateDataType.h>

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

namespace
{
  QAction* MenuAction(QMainWindow* window, const QString& menu, const QString& entry)
  {
    for (QAction* title : window->menuBar()->actions())
      if (title->menu() && title->text().remove('&') == menu)
        for (QAction* action : title->menu()->actions())
          if (action->text().remove('&') == entry)
            return action;
    return nullptr;
  }

  QAction* ToolBarAction(QMainWindow* window, const QString& text)
  {
    for (QToolBar* bar : window->findChildren<QToolBar*>())
      for (QAction* action : bar->actions())
        if (action->text() == text)
          return action;
    return nullptr;
  }

  // A click on the close button of the view's dock; false when the view shows none.
  bool CloseView(QMainWindow* window, const QString& viewId)
  {
    auto* dock = window->findChild<QDockWidget*>(viewId);
    auto* button = dock ? dock->findChild<QAbstractButton*>("qt_dockwidget_closebutton") : nullptr;
    if (!button || !button->isVisible())
      return false;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    probe::Wait(500);
    return true;
  }

  void Describe(probe::Run& run, const QString& step)
  {
    probe::DescribeSession(run, step + ".");
    QmitkTesting::RenderAllAndSettle();
    QmitkRenderWindow* window3D = probe::RenderWindow(run.window, "stdmulti.widget3");
    run.write(step + ".fiber_pixels", window3D ? probe::FiberPixels(window3D->grabFramebuffer()) : -1);
  }

  bool ResetPerspective(probe::Run& run)
  {
    QAction* reset = MenuAction(run.window, "Window", "Reset Perspective");
    if (!reset || !QmitkTesting::ClickAction(run.window, reset))
      return false;
    probe::Wait(500);
    return true;
  }

  void Play(probe::Run& run)
  {
    if (!probe::OpenFiles(run, {qEnvironmentVariable("AXONEL_PROBE_FILE")}))
      return run.write("error", "no File > Open action");
    probe::Wait(500);
    Describe(run, "opened");
    if (!ResetPerspective(run))
      return run.write("error", "Window > Reset Perspective could not be clicked");
    Describe(run, "reset");

    const mitk::DataNode::Pointer bundle = QmitkTesting::WorkbenchPage().GetDataStorage()->GetNode(
      mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    if (const QString failed = probe::MakeCuboidGroup(run, bundle); !failed.isEmpty())
      return run.write("error", failed);
    Describe(run, "group");

    QAction* rtt = ToolBarAction(run.window, "RTT");
    if (!rtt || !QmitkTesting::ClickAction(run.window, rtt))
      return run.write("error", "the RTT button could not be clicked");
    probe::Wait(500);
    if (!CloseView(run.window, "org.orvek.views.zodizezudeza"))
      return run.write("error", "the RTT view has no close button");
    ResetPerspective(run);
    Describe(run, "group_reset");

    const int visible = probe::WidenCuboid(run);
    if (visible >= 0)
      run.write("visible_after_resize", visible);
    run.write("perspective_done", 1);
  }

  [[maybe_unused]] const bool registered = probe::AddScenario("perspective", &Play);
}
