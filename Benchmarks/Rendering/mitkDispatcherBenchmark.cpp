// Cost of one drag step through the interaction layer: a mouse move with the button held,
// delivered to the interactor that moves a node, among storages of growing size.
#include <mitkAffineImageCropperInteractor.h>
#include <mitkBaseRenderer.h>
#include <mitkDataStorage.h>
#include <mitkMouseMoveEvent.h>
#include <mitkMousePressEvent.h>
#include <mitkTestingVtkData.h>
#include <mitkTestingGeometry.h>

#include <benchmark/benchmark.h>

namespace
{
  using mitk::test::P;

  // The node holds a box made from the bounds 0 and 10 given for each axis, and it is the node the
  // interactor later drags.
  mitk::DataNode::Pointer BoxNode()
  {
    auto node = mitk::DataNode::New();
    node->SetData(mitk::test::MakeBox(0, 10, 0, 10, 0, 10));
    return node;
  }
}

static void BM_DragStep(benchmark::State& state)
{
  using E = mitk::InteractionEvent;
  auto renderer = mitk::BaseRenderer::New("benchmark.widget0");
  auto storage = mitk::DataStorage::New();
  renderer->SetDataStorage(storage);
  // The argument adds that many empty nodes before the box (0, 100 or 1000), so the storage grows
  // while only one node is dragged.
  for (int i = 0; i < state.range(0); ++i)
    storage->Add(mitk::DataNode::New());
  auto node = BoxNode();
  storage->Add(node);
  auto interactor = mitk::AffineImageCropperInteractor::New();
  // The interactor takes its states and its event mapping from the named module files before it is
  // bound to the box node.
  interactor->LoadStateMachine("ClippingPlaneInteraction3D.xml", "MitkDataTypesExt");
  interactor->SetEventConfig("CropperDeformationConfig.xml", "MitkDataTypesExt");
  interactor->SetDataNode(node);

  mitk::Point2D screen;
  screen.Fill(0);
  auto* dispatcher = renderer->GetDispatcher();
  // A plain move and then a left press at the same point come before timing, so every timed event
  // is a move with the button held.
  dispatcher->ProcessEvent(mitk::MouseMoveEvent::New(renderer, screen, P(5, 5, 5), E::NoButton, E::NoKey));
  dispatcher->ProcessEvent(
    mitk::MousePressEvent::New(renderer, screen, P(5, 5, 5), E::LeftMouseButton, E::NoKey, E::LeftMouseButton));
  double x = 5;
  for (auto _ : state)
  {
    // x grows by 0.001 per move, so each event carries a new position: a million iterations move
    // it only from 5 to 6.
    x += 0.001;
    auto event = mitk::MouseMoveEvent::New(renderer, screen, P(x, 5, 5), E::LeftMouseButton, E::NoKey);
    benchmark::DoNotOptimize(dispatcher->ProcessEvent(event));
  }
  // One dispatched event per iteration, so the rate reads as drag steps per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DragStep)->Arg(0)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
