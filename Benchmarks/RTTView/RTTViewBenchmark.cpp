// The real-time tractography view during a drag: each move of a selection object reaches the view
// as its interactor's HasBeenChanged and re-tracks that region (n^3 seeds, n = 10 and 20) while
// one or three regions are selected, over the concentric-circle peaks field of the engine's
// benchmark. Reported per move; "retracks_per_edit" counts how often one spin-box edit hands
// the moved region's result to the mappers (1 expected). The mode -1 alternates the work team
// and one thread move by move.
#include "SyntheticPeaks.h"
#include "TeamAndOneThread.h"
#include "ZodizEZUDeza.h"

#include <OrvekBoundingObjectNodes.h>
#include <OrvekInteractorEmitter.h>

#include <mitkCuboid.h>
#include <mitkIDataStorageService.h>

#include <QApplication>
#include <QSpinBox>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <memory>
#include <vector>

namespace
{
  using namespace SyntheticPeaks;

  class View : public ZodizEZUDeza
  {
  public:
    using ZodizEZUDeza::m_Controls;
    using ZodizEZUDeza::m_RTTData;
  };

  mitk::DataNode::Pointer Node(const char* name, mitk::BaseData* data)
  {
    auto node = mitk::DataNode::New();
    node->SetName(name);
    node->SetData(data);
    return node;
  }

  // The view opened over a storage with the mask, the peaks and `regions` cuboids, all selected.
  struct ViewScene
  {
    explicit ViewScene(int regions, int seedsPerAxis)
    {
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(storage);
      auto mask = Node("mask", FullMask());
      mask->SetBoolProperty("binary", false);
      storage->Add(mask);
      storage->Add(Node("peaks", PeaksImage()));
      const double centre = Size * Spacing / 2;
      const double offsets[3][2] = {{20, 0}, {-30, 10}, {0, -25}};
      for (int i = 0; i < regions; ++i)
      {
        auto cuboid = mitk::Cuboid::New();
        mitk::Point3D origin;
        origin[0] = centre + offsets[i][0];
        origin[1] = centre + offsets[i][1];
        origin[2] = centre;
        cuboid->GetGeometry(0)->SetOrigin(origin);
        cuboid->GetGeometry(0)->SetSpacing(mitk::Vector3D(10.0));
        auto node = Node(("region " + std::to_string(i)).c_str(), cuboid);
        Orvek::BoundingObject::AddInteractor(node);
        storage->Add(node);
        nodes.push_back(node);
      }
      view = std::make_unique<View>();
      view->CreatePartControl(&parent);
      view->m_Controls.spnSeedsPerAxis->setValue(seedsPerAxis);
      QTableView* table = view->m_Controls.tvBinaryMasks;
      for (int row = 0; row < table->model()->rowCount(); ++row)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    ~ViewScene()
    {
      view.reset();
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
    }

    mitk::FilteredFiberBundle* Result(int region) const { return view->m_RTTData.value(nodes[region]).m_Bundle; }

    mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
    std::vector<mitk::DataNode::Pointer> nodes;
    QWidget parent;
    std::unique_ptr<View> view;
  };

  // How often one spin-box edit marks the region's result for the mappers.
  int RetracksPerEdit(ViewScene& scene)
  {
    int count = 0;
    auto command = vtkSmartPointer<vtkCallbackCommand>::New();
    command->SetClientData(&count);
    command->SetCallback([](vtkObject*, unsigned long, void* c, void*) { ++*static_cast<int*>(c); });
    vtkUnsignedCharArray* colors = scene.Result(0)->GetFiberColors();
    const unsigned long tag = colors->AddObserver(vtkCommand::ModifiedEvent, command);
    QSpinBox* angle = scene.view->m_Controls.spnCurvatureThreshold;
    angle->setValue(angle->value() + 1);
    angle->setValue(angle->value() - 1);
    colors->RemoveObserver(tag);
    return count / 2;
  }

  // Arguments: seeds per axis, selected regions, and -1 to alternate the work team and one
  // thread move by move (reporting the median ratio of neighbouring moves).
  void BM_DragMoveThroughView(benchmark::State& state)
  {
    ViewScene scene(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    mitk::DataNode* region = scene.nodes[0];
    auto* cuboid = static_cast<mitk::BoundingObject*>(region->GetData());
    auto emitter = region->GetDataInteractor<Orvek::BoundingObject::InteractorEmitter>();
    mitk::BaseGeometry* geometry = cuboid->GetGeometry(0);
    const mitk::Point3D start = geometry->GetOrigin();
    TeamAndOneThread timing(state.range(2) < 0);
    int step = 0;
    for (auto _ : state)
    {
      // Back and forth along x, half a voxel (1 mm) per move, as a slow drag does.
      const int phase = step++ % 8;
      mitk::Point3D origin = start;
      origin[0] += phase <= 4 ? phase : 8 - phase;
      geometry->SetOrigin(origin);
      timing.Time([&] { emit emitter->HasBeenChanged(cuboid); });
    }
    timing.Report(state);
    state.counters["streamlines"] = double(scene.Result(0)->GetFiberPolyData()->GetNumberOfLines());
    state.counters["retracks_per_edit"] = RetracksPerEdit(scene);
  }
  BENCHMARK(BM_DragMoveThroughView)
    ->ArgNames({"seeds_per_axis", "regions", "mode"})
    ->Args({10, 1, 0})
    ->Args({10, 3, 0})
    ->Args({20, 1, 0})
    ->Args({20, 3, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
  BENCHMARK(BM_DragMoveThroughView)
    ->ArgNames({"seeds_per_axis", "regions", "mode"})
    ->Args({10, 1, -1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(400);
}

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
