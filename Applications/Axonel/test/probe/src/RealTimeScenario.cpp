// Real-time tracking as a user does it: opens the tracking mask and the peaks image named by
// AXONEL_PROBE_RTT_FILES (two paths, ';' between them) through File > Open, shows the view
// "RTT" from the views tool bar, chooses both images, adds a cuboid and selects it in the
// region table, drags the cuboid in the axial window with the left button, then changes
// "Step". Report keys start with "rtt_".
#include "ProbeSupport.h"

#include <OrvekBoundingObjectNodes.h>
#include <OrvekInteractorEmitter.h>
#include <QmitkDataStorageComboBox.h>
#include <QmitkRenderWindow.h>
#include <QmitkTestingWorkbench.h>
#include <berryIWorkbench.h>
#include <berryIWorkbenchPage.h>
#include <berryIWorkbenchWindow.h>
#include <berryPlatformUI.h>
#include <mitkBaseRenderer.h>
#include <mitkCuboid.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkIDataStorageService.h>
#include <mitkImage.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableView>
#include <QToolBar>

#include <vtkPolyData.h>

#include <algorithm>

namespace
{
  mitk::DataNode* NodeNamed(mitk::DataStorage* storage, const QString& name)
  {
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      if (QString::fromStdString(node->GetName()) == name)
        return node;
    return nullptr;
  }

  mitk::FilteredFiberBundle* ResultBundle(mitk::DataStorage* storage)
  {
    const auto all = storage->GetAll();
    for (const auto& node : *all)
      if (auto* bundle = dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()))
        if (bundle->IsRealTime())
          return bundle;
    return nullptr;
  }

  QPointF ToWidget(QmitkRenderWindow* window, const mitk::Point3D& world)
  {
    mitk::Point2D display;
    window->GetRenderer()->WorldToDisplay(world, display);
    const qreal ratio = window->devicePixelRatioF();
    return QPointF(display[0] / ratio, window->height() - 1 - display[1] / ratio);
  }

  void SendMouse(QWidget* target, QEvent::Type type, const QPointF& position, Qt::MouseButtons buttons)
  {
    QMouseEvent event(type, position, target->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }

  // The bounds of the result's streamlines along y (empty result: 0, 0).
  std::pair<double, double> ResultRangeY(mitk::FilteredFiberBundle* bundle)
  {
    vtkPolyData* polyData = bundle ? bundle->GetFiberPolyData() : nullptr;
    if (!polyData || polyData->GetNumberOfPoints() == 0)
      return {0, 0};
    double bounds[6];
    polyData->GetPoints()->GetBounds(bounds);
    return {bounds[2], bounds[3]};
  }

  void Play(probe::Run& run)
  {
    QMainWindow* window = run.window;
    const auto write = run.write;
    const QStringList files = qEnvironmentVariable("AXONEL_PROBE_RTT_FILES").split(';', Qt::SkipEmptyParts);
    mitk::DataStorage::Pointer storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
    if (files.size() != 2 || !probe::OpenFiles(run, files, "rtt_message"))
      return write("error", "rtt: cannot open " + files.join(';'));
    probe::Wait(500);
    mitk::DataNode* anatomy = NodeNamed(storage, QFileInfo(files[0]).fileName().section('.', 0, 0));
    mitk::DataNode* peaks = NodeNamed(storage, QFileInfo(files[1]).fileName().section('.', 0, 0));
    write("rtt_images_opened", int(anatomy != nullptr) + int(peaks != nullptr));
    if (!anatomy || !peaks)
      return;

    // The "RTT" button of the views tool bar.
    QAction* show = nullptr;
    if (auto* views = window->findChild<QToolBar*>("ViewToolBar"))
      for (QAction* action : views->actions())
        if (action->text() == "RTT")
          show = action;
    if (show)
      QmitkTesting::ClickAction(window, show);
    berry::IWorkbenchPage::Pointer page = berry::PlatformUI::GetWorkbench()->GetActiveWorkbenchWindow()->GetActivePage();
    const bool shown = page && page->FindView("org.orvek.views.zodizezudeza") != nullptr;
    write("rtt_view_shown", shown ? 1 : 0);
    auto* maskBox = window->findChild<QmitkDataStorageComboBox*>("cboTrackingMaskImage");
    auto* peaksBox = window->findChild<QmitkDataStorageComboBox*>("cboMaximaImage");
    auto* table = window->findChild<QTableView*>("tvBinaryMasks");
    auto* step = window->findChild<QDoubleSpinBox*>("spnStepLength");
    if (!shown || !maskBox || !peaksBox || !table || !step)
      return write("error", "rtt: the view's controls are missing");
    maskBox->SetSelectedNode(anatomy);
    peaksBox->SetSelectedNode(peaks);
    write("rtt_table_enabled", table->isEnabled() ? 1 : 0);

    // A cuboid of 8 mm around the middle of the volume (voxel centres 0 to 38 mm).
    auto cuboid = mitk::Cuboid::New();
    mitk::Point3D centre;
    centre.Fill(19.0);
    cuboid->GetGeometry(0)->SetOrigin(centre);
    cuboid->GetGeometry(0)->SetSpacing(mitk::Vector3D(4.0));
    mitk::DataNode::Pointer region = Orvek::BoundingObject::GetNewBoundingObjectNode(cuboid, false);
    region->SetName("seed cuboid");
    Orvek::BoundingObject::AddInteractor(region);
    storage->Add(region);
    probe::Wait(200);
    for (int row = 0; row < table->model()->rowCount(); ++row)
      if (table->model()->data(table->model()->index(row, 0)).toString() == "seed cuboid")
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mitk::FilteredFiberBundle* result = ResultBundle(storage);
    write("rtt_result_fibers", result ? int(result->GetFiberPolyData()->GetNumberOfLines()) : -1);
    if (!result)
      return;
    const auto before = ResultRangeY(result);
    probe::Wait(500);

    // Drag the cuboid 6 mm along y in the axial window, in small moves.
    QmitkRenderWindow* axial = probe::RenderWindow(window, "stdmulti.widget0");
    if (!axial)
      return write("error", "rtt: no axial window");
    mitk::Point3D target = centre;
    target[1] += 6.0;
    const QPointF from = ToWidget(axial, centre), to = ToWidget(axial, target);
    SendMouse(axial, QEvent::MouseMove, from, Qt::NoButton);
    SendMouse(axial, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 6; ++i)
    {
      SendMouse(axial, QEvent::MouseMove, from + (to - from) * (i / 6.0), Qt::LeftButton);
      probe::Wait(30);
    }
    SendMouse(axial, QEvent::MouseButtonRelease, to, Qt::NoButton);
    SendMouse(axial, QEvent::MouseMove, to + QPointF(0, 200), Qt::NoButton);
    probe::Wait(300);
    const auto after = ResultRangeY(result);
    const double moved = cuboid->GetGeometry(0)->GetOrigin()[1] - centre[1];
    write("rtt_cuboid_moved_mm", moved);
    write("rtt_result_shift_mm", after.first - before.first);
    // How far the streamlines reach beyond the moved cuboid along y (0 when all start inside).
    write("rtt_result_outside_mm", std::max({0.0, centre[1] + moved - 4.0 - after.first, after.second - (centre[1] + moved + 4.0)}));
    write("rtt_result_fibers_after_drag", int(result->GetFiberPolyData()->GetNumberOfLines()));

    // A finer step: the same streamlines with about twice the points.
    const vtkIdType pointsBefore = result->GetFiberPolyData()->GetNumberOfPoints();
    step->setValue(0.5);
    probe::Wait(300);
    write("rtt_points_ratio_after_step", double(result->GetFiberPolyData()->GetNumberOfPoints()) / double(pointsBefore));
    write("rtt_done", 1);
  }

  [[maybe_unused]] const bool registered = probe::AddScenario("rtt", &Play);
}
