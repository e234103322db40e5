/*
 * Times one drag step of a selection object through the interaction layer. A cuboid node is built
 * with the bounding-object helpers and given its interactor, and a left press at (5, 5, 5) starts
 * the drag. Each iteration then dispatches the same move with the button held. A counter on the
 * emitter's HasBeenChanged signal checks afterwards that the moves reached the interactor, and the
 * run is marked as an error if none did.
 */
#include <OrvekBoundingObjectNodes.h>
#include <OrvekInteractorEmitter.h>

#include <mitkBaseRenderer.h>
#include <mitkCuboid.h>
#include <mitkDataStorage.h>
#include <mitkMouseMoveEvent.h>
#include <mitkMousePressEvent.h>
#include <mitkRenderingManager.h>
#include <mitkTestingGeometry.h>

#include <benchmark/benchmark.h>

namespace
{
  // One drag step of a selection object: dispatch, announcement and the move.
  void BM_SelectionObjectDragStep(benchmark::State& state)
  {
    auto storage = mitk::DataStorage::New();
    auto renderer = mitk::BaseRenderer::New("benchmark.widget0");
    renderer->SetDataStorage(storage);
    auto cuboid = mitk::Cuboid::New();
    auto box = mitk::test::BoxGeometry(0, 10);
    cuboid->FitGeometry(box);
    auto node = Orvek::BoundingObject::GetNewBoundingObjectNode(cuboid, false);
    storage->Add(node);
    // Initialising the views over the box's geometry gives the renderers a world geometry around
    // the cuboid before any event is dispatched.
    mitk::RenderingManager::GetInstance()->InitializeViews(box.GetPointer());
    auto emitter = Orvek::BoundingObject::AddInteractor(node);
    int changes = 0;
    QObject::connect(emitter.GetPointer(), &Orvek::BoundingObject::InteractorEmitter::HasBeenChanged,
                     [&](mitk::BoundingObject*) { ++changes; });

    mitk::Point2D screen;
    screen.Fill(0);
    mitk::Point3D p;
    p.Fill(5);
    using E = mitk::InteractionEvent;
    auto* dispatcher = renderer->GetDispatcher();
    // A plain move, then a left press at the same point with no key, before timing.
    dispatcher->ProcessEvent(mitk::MouseMoveEvent::New(renderer, screen, p, 0, 0));
    dispatcher->ProcessEvent(mitk::MousePressEvent::New(renderer, screen, p, E::LeftMouseButton, 0, E::LeftMouseButton));
    // One event object is reused by every iteration at the same position, so its construction
    // stays out of the timing.
    auto step = mitk::MouseMoveEvent::New(renderer, screen, p, E::LeftMouseButton, 0);
    for (auto _ : state)
      benchmark::DoNotOptimize(dispatcher->ProcessEvent(step));
    // Without a single change the timings would measure a dispatch that never reached the
    // interactor.
    if (changes == 0)
      state.SkipWithError("the drag did not reach the interactor");
  }
  BENCHMARK(BM_SelectionObjectDragStep);
}
