// The 2D fiber mapper on a large tractogram in a slice view (run under Xvfb): uploading the
// index list, and a drag step of a selection object up to the re-uploaded index buffer.
#include "OrvekFiberBenchmarkScene.h"

#include "MitkFiberMapper2D.h"
#include "vtkFiberMapper.h"

#include "QmitkRenderingTestHelpers.h"

#include <QmitkRenderWindow.h>
#include <QmitkVtkOpenGLWidget.h>
#include <mitkDataStorage.h>
#include <mitkRenderingManager.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace OrvekFiberBench;

namespace
{
  constexpr int MapperPointsPerFiber = 20;

  // The scene's dataset drawn by the 2D mapper in one axial window.
  struct SliceView
  {
    explicit SliceView(Scene& scene)
      : storage(mitk::DataStorage::New()), node(scene.dataset), window(std::make_unique<QmitkRenderWindow>(nullptr, "bench.widget0"))
    {
      window->resize(300, 300);
      window->GetRenderer()->SetDataStorage(storage);
      mapper = mitk::MitkFiberMapper2D::New();
      FiberNodeData& entry = scene.nodes[scene.dataset.GetPointer()];
      entry.m_Mapper2D = mapper;
      mapper->SetFiberMapperData(entry.m_MapperData);
      mitk::MitkFiberMapper2D::SetDefaultProperties(scene.dataset, nullptr, false);
      scene.dataset->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
      storage->Add(scene.dataset);
      mitk::RenderingManager::GetInstance()->InitializeViews(scene.bundle->GetTimeGeometry());
      qmitk::test::Grab(window.get());
    }
    ~SliceView() { storage->Remove(node); }

    vtkFiberMapper* GLMapper() const { return mapper->FindLocalStorage(window->GetRenderer())->m_Mapper; }

    // Makes the window's context current and waits for the GL work queued so far.
    void Finish()
    {
      window->makeCurrent();
      QOpenGLContext::currentContext()->functions()->glFinish();
    }

    mitk::DataStorage::Pointer storage;
    mitk::DataNode::Pointer node;
    std::unique_ptr<QmitkRenderWindow> window;
    mitk::MitkFiberMapper2D::Pointer mapper;
  };

  // Puts every fiber of the scene's dataset into its index list.
  FiberMapperData& ShowAll(Scene& scene)
  {
    FiberMapperData& data = *scene.nodes[scene.dataset.GetPointer()].m_MapperData;
    FiberIdSet all(scene.bundle->GetFiberPolyData()->GetNumberOfCells());
    all.Fill();
    data.ClearIndices();
    data.SetIndices(nullptr, all);
    return data;
  }

  // Every fiber visible: the whole index list goes to the card.
  void BM_IndexBufferUpload(benchmark::State& state)
  {
    Scene scene(state.range(0), 10, MapperPointsPerFiber);
    FiberMapperData& data = ShowAll(scene);
    SliceView view(scene);
    view.Finish();
    TimeSteps(
      state, 10, [](int) {},
      [&view](int) {
        view.GLMapper()->UpdateIBO();
        view.Finish();
      });
    state.counters["indices_MB"] = static_cast<double>(data.Indices().size() * sizeof(unsigned int)) / 1e6;
  }

  // A drag event as the application handles it: the engine's fast pass over the moved cuboid,
  // the fibers manager's UpdateIndices, and the view's update, which uploads the new list.
  // Reports the whole step and the share of the view's update.
  void BM_DragToUploadedIndexBuffer(benchmark::State& state)
  {
    Scene scene(state.range(0), static_cast<double>(state.range(1)), MapperPointsPerFiber);
    SliceView view(scene);
    std::vector<double> total, upload;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state)
    {
      for (int k = 0; k < 100; ++k)
      {
        scene.MoveTo(2 * k);
        view.Finish();
        const auto t0 = Clock::now();
        if (scene.Moved(false))
          view.mapper->UpdateIndices();
        const auto t1 = Clock::now();
        view.mapper->Update(view.window->GetRenderer());
        view.Finish();
        const auto t2 = Clock::now();
        total.push_back(ms(t2 - t0));
        upload.push_back(ms(t2 - t1));
      }
    }
    std::sort(total.begin(), total.end());
    std::sort(upload.begin(), upload.end());
    state.counters["median_ms"] = total[total.size() / 2];
    state.counters["worst_ms"] = total.back();
    state.counters["upload_median_ms"] = upload[upload.size() / 2];
    state.counters["upload_worst_ms"] = upload.back();
    state.counters["indices_MB"] =
      static_cast<double>(scene.nodes[scene.dataset.GetPointer()].m_MapperData->Indices().size() * 4) / 1e6;
  }

  // One frame of the slice view with every fiber in the index list.
  void BM_SliceViewFrame(benchmark::State& state)
  {
    Scene scene(state.range(0), 10, MapperPointsPerFiber);
    ShowAll(scene);
    SliceView view(scene);
    TimeSteps(
      state, 5, [](int) {},
      [&view](int) { view.window->grabFramebuffer(); });
  }
} // namespace

// Arguments: fiber count (, cuboid size in mm).
BENCHMARK(BM_IndexBufferUpload)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragToUploadedIndexBuffer)->Args({1000000, 10})->Args({1000000, 40})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliceViewFrame)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  QmitkVtkOpenGLWidget::PrepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
