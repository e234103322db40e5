// Views closed and made again while a tractogram is open, as a user does it, with clicks through
// the X server (xdotool): open AXONEL_PROBE_FILE with File > Open and choose Window > Reset
// Perspective ("opened", "reset"); make a selection cuboid and a tract group with it ("group"),
// open the "RTT" view from the views tool bar, close it with its close button and reset the
// perspective again ("group_reset"). After each step the report gives what a user sees of the
// session ("<step>." followed by the keys of DescribeSession) and the fiber pixels of the 3D window
// ("<step>.fiber_pixels"); at the end the cuboid is widened ("visible_after_resize").
#include "ProbeSupport.h"

#include <QmitkRenderWindow.h>
#include <QmitkTestingWorkbench.h>
#include <mitkNodePredicateDataType.h>

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QToolBar>

namespace
{
  const QString RealTimeView = "org.orvek.views.zodizezudeza";

  // The tool bar's button of the action of that text, or null.
  QWidget* ToolBarButton(QMainWindow* window, const QString& text)
  {
    for (QToolBar* bar : window->findChildren<QToolBar*>())
      for (QAction* action : bar->actions())
        if (action->text() == text)
          return bar->widgetForAction(action);
    return nullptr;
  }

  // A click on the close button of the view's dock; false when the view shows none.
  bool CloseView(QMainWindow* window, const QString& viewId)
  {
    auto* dock = window->findChild<QDockWidget*>(viewId);
    auto* button = dock ? dock->findChild<QAbstractButton*>("qt_dockwidget_closebutton") : nullptr;
    if (!button || !button->isVisible() || !probe::ClickThroughX(button, button->rect().center()))
      return false;
    return probe::WaitFor([window, viewId] { return window->findChild<QDockWidget*>(viewId) == nullptr; }, 2000);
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
    if (!probe::ClickMenuEntryThroughX(run.window, "Window", "Reset Perspective"))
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

    QWidget* rtt = ToolBarButton(run.window, "RTT");
    if (!rtt || !probe::ClickThroughX(rtt, rtt->rect().center()) ||
        !probe::WaitFor([&run] { return run.window->findChild<QDockWidget*>(RealTimeView) != nullptr; }, 2000))
      return run.write("error", "the RTT button did not show the view");
    probe::Wait(500);
    if (!CloseView(run.window, RealTimeView))
      return run.write("error", "the RTT view did not close with its close button");
    if (!ResetPerspective(run))
      return run.write("error", "Window > Reset Perspective could not be clicked");
    Describe(run, "group_reset");

    const int visible = probe::WidenCuboid(run);
    if (visible >= 0)
      run.write("visible_after_resize", visible);
    run.write("perspective_done", 1);
  }

  [[maybe_unused]] const bool registered = probe::AddScenario("perspective", &Play);
}
