// A density map as a user makes one: open an anatomy and a tractogram through File > Open, take
// the anatomy as the reference in the analysis view's panel, and choose "Density image" in the
// tractogram's context menu. AXONEL_PROBE_ANATOMY names the anatomy image, AXONEL_PROBE_FILE the
// tractogram. The report tells whether the map lies on the anatomy's grid and what it counts.
#include "ProbeSupport.h"

#include <OrvekDataManager.h>
#include <QmitkDataStorageComboBox.h>
#include <QmitkTestingWorkbench.h>
#include <mitkImage.h>
#include <mitkImageReadAccessor.h>
#include <mitkNodePredicateDataType.h>

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>

#include <cmath>

namespace
{
  mitk::DataNode::Pointer Named(const mitk::DataStorage* storage, const QString& name)
  {
    return storage->GetNamedNode(name.toStdString());
  }

  bool SameGrid(const mitk::Image* a, const mitk::Image* b)
  {
    for (int axis = 0; axis < 3; ++axis)
      if (a->GetDimension(axis) != b->GetDimension(axis))
        return false;
    const mitk::BaseGeometry* ga = a->GetGeometry(0);
    const mitk::BaseGeometry* gb = b->GetGeometry(0);
    for (int axis = 0; axis < 3; ++axis)
      if (std::abs(ga->GetOrigin()[axis] - gb->GetOrigin()[axis]) > 1e-6 ||
          std::abs(ga->GetSpacing()[axis] - gb->GetSpacing()[axis]) > 1e-6)
        return false;
    const mitk::Matrix3D ma = ga->GetMatrix(), mb = gb->GetMatrix();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (std::abs(ma[r][c] - mb[r][c]) > 1e-6)
          return false;
    return true;
  }

  void Play(probe::Run& run)
  {
    const QString anatomyFile = qEnvironmentVariable("AXONEL_PROBE_ANATOMY");
    const QString tractogramFile = qEnvironmentVariable("AXONEL_PROBE_FILE");
    const QmitkTesting::WorkbenchPage page;
    const mitk::DataStorage::Pointer storage = page.GetDataStorage();
    if (!probe::OpenFile(run, anatomyFile) || !probe::OpenFile(run, tractogramFile))
      return run.write("error", "no File > Open action");
    const mitk::DataNode::Pointer anatomy = Named(storage, QFileInfo(anatomyFile).baseName());
    const mitk::DataNode::Pointer bundle =
      storage->GetNode(mitk::NodePredicateDataType::New("FilteredFiberBundle").GetPointer());
    if (!anatomy || !bundle)
      return run.write("error", "the anatomy or the tractogram did not open");

    // The reference anatomy, chosen in the panel.
    auto* box = run.window->findChild<QmitkDataStorageComboBox*>("cboAnatImage");
    if (!box)
      return run.write("error", "no reference anatomy box in the analysis view");
    box->SetSelectedNode(anatomy);
    probe::Wait(300);
    run.write("reference_anatomy", Orvek::DataManager(storage).GetAnat() == anatomy.GetPointer() ? 1 : 0);

    {
      // A refusal or a failure is told in a message box.
      QmitkTesting::MessageBoxAnswerer answerer;
      if (!page.RunContextMenuEntry({bundle}, "Density image"))
        return run.write("error", "no \"Density image\" entry on the tractogram");
      probe::Wait(500);
      for (const std::string& text : answerer.Texts())
        run.write("message", QString::fromStdString(text));
    }
    const mitk::DataNode::Pointer map = Named(storage, "Density Map");
    if (!map)
      return run.write("error", "no \"Density Map\" node");
    const auto* image = dynamic_cast<const mitk::Image*>(map->GetData());
    const auto* grid = dynamic_cast<const mitk::Image*>(anatomy->GetData());
    if (!image || !grid)
      return run.write("error", "the map or the anatomy holds no image");
    run.write("same_grid", SameGrid(image, grid) ? 1 : 0);
    const mitk::ImageReadAccessor access(image);
    const auto* values = static_cast<const float*>(access.GetData());
    std::size_t covered = 0;
    double total = 0;
    for (std::size_t k = 0; k < image->GetNumberOfVoxelsPerVolume(); ++k)
    {
      covered += values[k] > 0 ? 1 : 0;
      total += values[k];
    }
    run.write("covered_voxels", static_cast<qulonglong>(covered));
    run.write("points_counted", total);
    const auto sources = storage->GetSources(map, nullptr, true);
    run.write("map_filed_under", sources->empty() ? QString() : QString::fromStdString(sources->front()->GetName()));
    run.write("map_visible", map->IsVisible(nullptr) ? 1 : 0);
  }

  [[maybe_unused]] const bool registered = probe::AddScenario("density", &Play);
}
