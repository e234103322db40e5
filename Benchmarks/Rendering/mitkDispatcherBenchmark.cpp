// Cost of one drag step through the interaction layer: a mouse move with the button held,
// delivered to the interactor that moves a node, among storages of growing size.
#include <mitkAffineImageCropperInteractor.h>
#include <mitkBaseRenderer.h>
#include <mitkDataStorage.h>
#include <mitkMouseMoveEvent.h>
#include <mitkMousePressEvent.h>
#include <mitkSurface.h>

#include <vtkCubeSource.h>
#include <vtkPolyData.h>

#include <benchmark/benchmark.h>

namespace
{
  mitk::Point3D P(double x, double y, double z)
  {
    mitk::Point3D p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  mitk::DataNode::Pointer BoxNode()
  {
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(0, 10, 0, 10, 0, 10);
    cube->Update();
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->DeepCopy(cube->GetOutput());
    auto surface = mitk::Surface::New();
    surface->SetVtkPolyData(polyData);
    auto node = mitk::DataNode::New();
    node->SetData(surface);
    return node;
  }
}

static void BM_DragStep(benchmark::State& state)
{
  using E = mitk::InteractionEvent;
  auto renderer = mitk::BaseRenderer::New("benchmark.widget0");
  auto storage = mitk::DataStorage::New();
  renderer->SetDataStorage(storage);
  for (int i = 0; i < state.range(0); ++i)
    storage->Add(mitk::DataNode::New());
  auto node = BoxNode();
  storage->Add(node);
  auto interactor = mitk::AffineImageCropperInteractor::New();
  interactor->LoadStateMachine("ClippingPlaneInteraction3D.xml", "MitkDataTypesExt");
  interactor->SetEventConfig("CropperDeformationConfig.xml", "MitkDataTypesExt");
  interactor->SetDataNode(node);

  mitk::Point2D screen;
  screen.Fill(0);
  auto* dispatcher = renderer->GetDispatcher();
  dispatcher->ProcessEvent(mitk::MouseMoveEvent::New(renderer, screen, P(5, 5, 5), E::NoButton, E::NoKey));
  dispatcher->ProcessEvent(
    mitk::MousePressEvent::New(renderer, screen, P(5, 5, 5), E::LeftMouseButton, E::NoKey, E::LeftMouseButton));
  double x = 5;
  for (auto _ : state)
  {
    x += 0.001;
    auto event = mitk::MouseMoveEvent::New(renderer, screen, P(x, 5, 5), E::LeftMouseButton, E::NoKey);
    benchmark::DoNotOptimize(dispatcher->ProcessEvent(event));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DragStep)->Arg(0)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
