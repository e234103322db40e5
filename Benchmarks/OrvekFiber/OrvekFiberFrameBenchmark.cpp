// Frame time of a managed fiber node drawn as lines in the four windows (three slice views and
// the 3D view), and in the 3D window alone. Needs a display with OpenGL (xvfb-run -a).
#include "SyntheticTractogram.h"

#include <MitkFiberMapper3D.h>
#include <OrvekFiberNodeSetup.h>

#include <QmitkRenderWindow.h>
#include <QmitkStdMultiWidget.h>
#include <QmitkVtkOpenGLWidget.h>
#include <mitkDataStorage.h>
#include <mitkRenderingManager.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <vector>

namespace
{
  // The four-window widget showing one bundle of n fibers, all visible.
  class FrameScene
  {
  public:
    explicit FrameScene(long long numFibers)
      : m_Storage(mitk::DataStorage::New()), m_Widget(nullptr, Qt::WindowFlags(), "stdmulti")
    {
      m_Bundle = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(numFibers));
      m_Node = mitk::DataNode::New();
      m_Node->SetData(m_Bundle);
      m_Node->SetName("fibers");
      Orvek::Fiber::SetupNodeDataAndMappers(m_Node, m_Bundle, m_Nodes[m_Node.GetPointer()]);
      // The slice views show every fiber within 1 mm of their plane.
      m_Node->SetFloatProperty("Fiber2DSliceThickness", 1.0f);

      Orvek::Fiber::FiberNodeData& entry = m_Nodes[m_Node.GetPointer()];
      Orvek::Fiber::FiberIdSet all(m_Bundle->GetNumFibers());
      all.Fill();
      entry.m_MapperData->SetIndices(nullptr, all);

      m_Widget.resize(1200, 900);
      m_Widget.SetDataStorage(m_Storage);
      m_Storage->Add(m_Node);
      m_Widget.show();
      mitk::RenderingManager::GetInstance()->InitializeViews(m_Bundle->GetTimeGeometry());
      m_Widget.ResetCrosshair();
      QApplication::processEvents();
      QmitkRenderWindow* window = m_Widget.GetRenderWindow4();
      window->makeCurrent();
      std::cerr << "GL renderer: "
                << reinterpret_cast<const char*>(window->context()->functions()->glGetString(GL_RENDERER)) << "\n";
      window->doneCurrent();
    }

    // Draws the windows now and reads them back, which waits for the renderer. Unlike repaint(),
    // which skips a window whenever the display has not flushed it, this always renders.
    void Draw(const std::vector<QmitkRenderWindow*>& windows)
    {
      for (QmitkRenderWindow* window : windows)
        window->grabFramebuffer();
    }

    std::vector<QmitkRenderWindow*> AllWindows() const { return m_Widget.GetRenderWindows(); }
    std::vector<QmitkRenderWindow*> Window3D() const { return {m_Widget.GetRenderWindow4()}; }

  private:
    mitk::DataStorage::Pointer m_Storage;
    Orvek::Fiber::FiberNodeMap m_Nodes;
    mitk::FilteredFiberBundle::Pointer m_Bundle;
    mitk::DataNode::Pointer m_Node;
    QmitkStdMultiWidget m_Widget;
  };

  std::unique_ptr<FrameScene> g_Scene;
  long long g_SceneFibers = 0;

  // One scene at a time: a million fibers take gigabytes once uploaded to every window.
  FrameScene& SceneOf(long long numFibers)
  {
    if (!g_Scene || g_SceneFibers != numFibers)
    {
      g_Scene.reset();
      g_Scene = std::make_unique<FrameScene>(numFibers);
      g_SceneFibers = numFibers;
    }
    return *g_Scene;
  }

  void RunFrames(benchmark::State& state, bool allWindows)
  {
    FrameScene& scene = SceneOf(state.range(0));
    const auto windows = allWindows ? scene.AllWindows() : scene.Window3D();
    // The first frame uploads the buffers.
    QElapsedTimer first;
    first.start();
    scene.Draw(windows);
    state.counters["first_frame_ms"] = static_cast<double>(first.elapsed());
    for (auto _ : state)
      scene.Draw(windows);
    state.counters["fibers"] = static_cast<double>(state.range(0));
  }

  void BM_FrameFourWindows(benchmark::State& state) { RunFrames(state, true); }
  void BM_Frame3DWindow(benchmark::State& state) { RunFrames(state, false); }
} // namespace

// A million fibers take minutes per frame on the software renderer: one frame after the first.
BENCHMARK(BM_FrameFourWindows)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FrameFourWindows)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FrameFourWindows)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Frame3DWindow)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Frame3DWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Frame3DWindow)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
  QmitkVtkOpenGLWidget::PrepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_Scene.reset();
  benchmark::Shutdown();
  return 0;
}
