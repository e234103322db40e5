// The fiber analysis view's own routing over a large tractogram: a tick of the minimum-length
// control with "Show all streamlines" checked, and a drag step of a selection cuboid that a
// tract group uses, handed to the engine through the view's connection to the cuboid's
// interactor. Runs offscreen (no display needed).
#include "OrvekFiberBenchmarkScene.h"
#include "RizizOrudoverUrid.h"

#include <OrvekActiveROIsDialogBox.h>
#include <OrvekInteractorEmitter.h>

#include <berryTestingWorkbench.h>
#include <mitkIDataStorageService.h>
#include <mitkNodePredicateProperty.h>
#include <mitkStringProperty.h>

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
  // The view on a page of its own with one managed tractogram of numFibers streamlines.
  struct ViewScene
  {
    explicit ViewScene(long long numFibers)
    {
      // The view takes the workbench's storage when it is made.
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(storage);
      view = std::make_shared<RizizOrudoverUrid>();
      berry::test::AddView(view, RizizOrudoverUrid::VIEW_ID, window);
      view->CreatePartControl(&parent);
      bundle = OrvekFiberBench::MakeBundle(numFibers);
      dataset->SetData(bundle);
      dataset->SetName("bundle");
      storage->Add(dataset);
      parent.findChild<QCheckBox*>("chkShowAll")->setChecked(true);
    }

    ~ViewScene()
    {
      window->m_Page->m_Views.clear();
      view.reset();
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
    }

    // A cuboid of that size (mm) and a tract group of the dataset holding it, made as the
    // "Create new tract group..." entry makes it (no window: the preset answers the dialog).
    mitk::BoundingObject* AddGroupWithCuboid(double size)
    {
      auto node = mitk::DataNode::New();
      node->SetName("cuboid");
      node->SetData(cuboid);
      mitk::Vector3D half;
      half.Fill(size / 2);
      cuboid->GetGeometry(0)->SetSpacing(half);
      OrvekFiberBench::MoveAlongDiagonal(bundle, cuboid, 0);
      storage->Add(node);
      std::map<mitk::DataNode*, Orvek::Fiber::TractGroup::Line> preset;
      preset[node] = {nullptr, true, Orvek::Fiber::ANY_PART, false};
      Orvek::Fiber::ActiveROIsDialogBox::LinesToAutoSetup = &preset;
      dataset->SetBoolProperty("CreateNewTractGroup", true);
      Orvek::Fiber::ActiveROIsDialogBox::LinesToAutoSetup = nullptr;
      interactor = dynamic_cast<Orvek::BoundingObject::InteractorEmitter*>(node->GetDataInteractor().GetPointer());
      return cuboid;
    }

    mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
    std::shared_ptr<berry::test::Window> window = berry::test::MakeWindow();
    QWidget parent;
    std::shared_ptr<RizizOrudoverUrid> view;
    mitk::FilteredFiberBundle::Pointer bundle;
    mitk::DataNode::Pointer dataset = mitk::DataNode::New();
    mitk::Cuboid::Pointer cuboid = mitk::Cuboid::New();
    Orvek::BoundingObject::InteractorEmitter* interactor = nullptr;
  };

  // Passes of the event loop that each deliver ticks of the minimum-length control (one when
  // the slider is dragged by the mouse, several for keys or the wheel), alternating between
  // lengths so that every pass changes the window. Time per pass, filtering included.
  void BM_LengthTicksShowAll(benchmark::State& state)
  {
    ViewScene scene(state.range(0));
    const int ticks = static_cast<int>(state.range(1));
    auto* minimum = scene.parent.findChild<QSpinBox*>("spnMinFiberLength");
    minimum->setValue(20);
    QApplication::processEvents();
    OrvekFiberBench::TimeSteps(
      state, 40, [](int) {},
      [&](int k) {
        for (int tick = 0; tick < ticks; ++tick)
          minimum->setValue(k % 2 ? 20 + tick : 30 - tick);
        QApplication::processEvents();
      });
    state.counters["visible_fibers"] = static_cast<double>(scene.bundle->m_VisibleFibers.size());
  }

  // One drag event of the cuboid along the bundle's diagonal, through the view's routing.
  void BM_DragThroughView(benchmark::State& state)
  {
    ViewScene scene(state.range(0));
    mitk::BoundingObject* cuboid = scene.AddGroupWithCuboid(10);
    if (!scene.interactor)
    {
      state.SkipWithError("the view gave the cuboid no interactor");
      return;
    }
    for (int k = 0; k < 5; ++k) // the point grid is built in the background on first use
      emit scene.interactor->HasBeenChanged(cuboid);
    OrvekFiberBench::TimeSteps(
      state, 200, [&](int k) { OrvekFiberBench::MoveAlongDiagonal(scene.bundle, scene.cuboid, k); },
      [&](int) { emit scene.interactor->HasBeenChanged(cuboid); });
  }
}

BENCHMARK(BM_LengthTicksShowAll)
  ->Args({100000, 1})
  ->Args({1000000, 1})
  ->Args({1000000, 5})
  ->Iterations(1)
  ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragThroughView)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
