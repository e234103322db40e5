// The fiber analysis view as a user drives it: open a tractogram, create a selection cuboid from
// the "ROIs" node, make a tract group with it, drag the cuboid in the axial window and save the
// visible fibers. AXONEL_PROBE_FILE names the tractogram, AXONEL_PROBE_SAVE the file to save.
#include "ProbeSupport.h"

#include <QmitkRenderWindow.h>
#include <QmitkTestingWorkbench.h>
#include <mitkBaseRenderer.h>
#include <mitkBoundingObject.h>
#include <mitkIDataStorageService.h>
#include <mitkNodePredicateDataType.h>
#include <mitkNodePredicateProperty.h>
#include <mitkStringProperty.h>

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QMouseEvent>


namespace
{
  mitk::DataStorage::Pointer Storage()
  {
    return mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
  }

  mitk::DataNode::Pointer Category(const char* name)
  {
    return Storage()->GetNode(
      mitk::NodePredicateProperty::New("CategoryGroup", mitk::StringProperty::New(name)).GetPointer());
  }

  // Selects the nodes in the data manager and triggers the context-menu entry of that label.
  bool RunEntry(const QList<mitk::DataNode::Pointer>& nodes, const QString& label)
  {
    return QmitkTesting::WorkbenchPage().RunContextMenuEntry(nodes, label);
  }

  QPointF ToWidget(QmitkRenderWindow* window, const mitk::Point3D& world)
  {
    mitk::Point2D display;
    window->GetRenderer()->WorldToDisplay(world, display);
    const qreal ratio = window->devicePixelRatioF();
    return QPointF(display[0] / ratio, window->height() - 1 - display[1] / ratio);
  }

  void Send(QWidget* target, QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons)
  {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }

  int Pixels3D(QMainWindow* window)
  {
    QmitkRenderWindow* window3D = probe::RenderWindow(window, "stdmulti.widget3");
    return window3D ? probe::FiberPixels(window3D->grabFramebuffer()) : -1;
  }

  void Play(probe::Run& run)
  {
    QMainWindow* window = run.window;
    const QString file = qEnvironmentVariable("AXONEL_PROBE_FILE");
    const QString saveTo = qEnvironmentVariable("AXONEL_PROBE_SAVE");

    // File > Open.
    {
      QmitkTesting::ModalScript script({QmitkTesting::AnswerFileDialog(nullptr, file)});
      QAction* open = window->findChild<QAction*>("FileOpenAction");
      if (!open)
        return run.write("error", "no File > Open action");
      if (!QmitkTesting::ClickAction(window, open))
        return run.write("error", "File > Open could not be clicked");
    }
    probe::Wait(500);
    const mitk::DataNode::Pointer bundle =
      Storage()->GetNode(mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    if (!bundle)
      return run.write("error", "no fiber bundle after the open");
    const mitk::DataStorage::SetOfObjects::ConstPointer sources = Storage()->GetSources(bundle, nullptr, true);
    run.write("filed_under", sources->empty() ? QString() : QString::fromStdString(sources->front()->GetName()));

    // "Create selection cuboid" on "ROIs", then the size a user types into the panel.
    const mitk::DataNode::Pointer rois = Category("ROIs");
    if (!rois || !RunEntry({rois}, "Create selection cuboid"))
      return run.write("error", "no \"Create selection cuboid\" entry on ROIs");
    const mitk::DataNode::Pointer cuboid = Storage()->GetNode(mitk::NodePredicateDataType::New("Cuboid").GetPointer());
    if (!cuboid)
      return run.write("error", "no cuboid was created");
    run.write("cuboid", QString::fromStdString(cuboid->GetName()));
    for (const char* size : {"ROIWidth", "ROIHeight", "ROIDepth"})
      if (auto* box = window->findChild<QDoubleSpinBox*>(size))
        box->setValue(30.0);

    // "Create new tract group..." on the bundle, ticking the cuboid in the dialog.
    if (const QString failed = probe::CreateTractGroup(bundle, cuboid); !failed.isEmpty())
      return run.write("error", failed);
    run.write("tract_group_dialog", 1);
    run.write("tract_groups",
              Storage()->GetSubset(mitk::NodePredicateProperty::New("group_name", mitk::StringProperty::New("TractGroup"))
                                     .GetPointer())
                ->Size());
    probe::Wait(1000);
    run.write("visible_before_drag", probe::VisibleInStatistics(window));
    run.write("fiber_pixels_before_drag", Pixels3D(window));

    // Drag the cuboid 25 mm along x in the axial window, then leave it (exact filtering).
    QmitkRenderWindow* axial = probe::RenderWindow(window, "stdmulti.widget0");
    auto* object = dynamic_cast<mitk::BoundingObject*>(cuboid->GetData());
    if (!axial || !object)
      return run.write("error", "no axial window or cuboid data");
    const mitk::Point3D centre = object->GetGeometry(0)->GetOrigin();
    mitk::Point3D end = centre;
    end[0] += 25.0;
    const QPointF from = ToWidget(axial, centre);
    const QPointF to = ToWidget(axial, end);
    Send(axial, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    Send(axial, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 5; ++step)
    {
      Send(axial, QEvent::MouseMove, from + (to - from) * step / 5.0, Qt::NoButton, Qt::LeftButton);
      probe::Wait(50);
    }
    Send(axial, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    Send(axial, QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
    probe::Wait(1000);
    run.write("cuboid_moved_mm", object->GetGeometry(0)->GetOrigin()[0] - centre[0]);
    run.write("visible_after_drag", probe::VisibleInStatistics(window));
    run.write("fiber_pixels_after_drag", Pixels3D(window));

    // "Save visible fibers to file(s)..." on the bundle.
    {
      QmitkTesting::ModalScript script({QmitkTesting::AnswerFileDialog(nullptr, saveTo)});
      if (!RunEntry({bundle}, "Save visible fibers to file(s)..."))
        return run.write("error", "no \"Save visible fibers to file(s)...\" entry on the bundle");
    }
    run.write("saved", QFile::exists(saveTo) ? 1 : 0);
    probe::Wait(500);
  }

  [[maybe_unused]] const bool registered = probe::AddScenario("analysis", &Play);
}
