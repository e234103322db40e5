/*
 * Tests the global rendering manager and the renderer registry with no real windows attached. It
 * covers the views-initialized event, name and window lookup while renderers live, update requests
 * routed by window type through injected redraw functions, view bounds from visible objects, time
 * stepping and per-renderer local storage. `EventCounter` registers an observer on the manager's
 * singleton for its own lifetime, and `CountedStorage` counts live instances through a static
 * field. Because the manager is shared, renderers made in one test are registered with it until
 * they are destroyed.
 */
#include <mitkTestingVtkData.h>

#include <mitkBaseRenderer.h>
#include <mitkDataStorage.h>
#include <mitkLocalStorageHandler.h>
#include <mitkRenderingManager.h>
#include <mitkProperties.h>
#include <mitkProportionalTimeGeometry.h>

#include <itkCommand.h>

#include <gtest/gtest.h>

namespace
{
  // Observes `RenderingManagerViewsInitializedEvent` while it lives; the destructor removes the
  // observer by the tag from `AddObserver`, so the singleton is not left calling a destroyed
  // object.
  struct EventCounter
  {
    int count = 0;
    unsigned long tag = 0;
    EventCounter()
    {
      auto command = itk::SimpleMemberCommand<EventCounter>::New();
      command->SetCallbackFunction(this, &EventCounter::Count);
      tag = mitk::RenderingManager::GetInstance()->AddObserver(mitk::RenderingManagerViewsInitializedEvent(), command);
    }
    ~EventCounter() { mitk::RenderingManager::GetInstance()->RemoveObserver(tag); }
    void Count() { ++count; }
  };
}

TEST(RenderingManager, WorksWithoutRenderWindowsAndStillRaisesTheEvent)
{
  auto* manager = mitk::RenderingManager::GetInstance();
  ASSERT_TRUE(manager->GetAllRegisteredRenderWindows().empty());
  EventCounter counter;
  manager->RequestUpdateAll();
  // Neither call should fail when no render windows are registered.
  manager->ForceImmediateUpdateAll(mitk::RenderingManager::REQUEST_UPDATE_3DWINDOWS);

  EXPECT_FALSE(manager->InitializeViews(static_cast<const mitk::TimeGeometry*>(nullptr)));
  const int size[3] = {4, 4, 4};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  auto image = mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 0; });
  EXPECT_TRUE(manager->InitializeViews(image->GetTimeGeometry()));
  manager->InitializeViews();
  auto storage = mitk::DataStorage::New();
  manager->InitializeViewsByBoundingObjects(storage);
  manager->InitializeViewsByBoundingObjects(nullptr);
  // Five calls, and each one raises the event: the rejected null geometry, the image geometry, the
  // no-argument form, a storage, and a null storage.
  EXPECT_EQ(counter.count, 5);
}

TEST(BaseRenderer, RegistryFindsRenderersByNameAndWindowWhileTheyExist)
{
  EXPECT_EQ(mitk::BaseRenderer::GetRenderWindowByName("registry.widget0"), nullptr);
  vtkRenderWindow* window = nullptr;
  {
    auto renderer = mitk::BaseRenderer::New("registry.widget0");
    window = renderer->GetRenderWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(mitk::BaseRenderer::GetRenderWindowByName("registry.widget0"), window);
    EXPECT_EQ(mitk::BaseRenderer::GetInstance(window), renderer.GetPointer());
    EXPECT_EQ(mitk::BaseRenderer::GetByName("registry.widget0"), renderer.GetPointer());
    EXPECT_STREQ(renderer->GetName(), "registry.widget0");
    EXPECT_TRUE(mitk::RenderingManager::GetInstance()->IsRegistered(window));

    // A newer renderer of the same name wins while it lives.
    {
      auto newer = mitk::BaseRenderer::New("registry.widget0");
      EXPECT_EQ(mitk::BaseRenderer::GetByName("registry.widget0"), newer.GetPointer());
    }
    EXPECT_EQ(mitk::BaseRenderer::GetByName("registry.widget0"), renderer.GetPointer());
    EXPECT_EQ(mitk::BaseRenderer::GetInstance(nullptr), nullptr);
  }
  // Destroying the last renderer of a name removes it from the name lookup and unregisters its
  // window from the manager.
  EXPECT_EQ(mitk::BaseRenderer::GetRenderWindowByName("registry.widget0"), nullptr);
  EXPECT_EQ(mitk::BaseRenderer::GetByName("registry.widget0"), nullptr);
  EXPECT_TRUE(mitk::RenderingManager::GetInstance()->GetAllRegisteredRenderWindows().empty());
}

TEST(RenderingManager, RequestsReachTheWindowsOfTheRequestedType)
{
  auto* manager = mitk::RenderingManager::GetInstance();
  auto axial = mitk::BaseRenderer::New("requests.2d");
  auto volume = mitk::BaseRenderer::New("requests.3d");
  volume->SetMapperID(mitk::BaseRenderer::Standard3D);
  int redraws2D = 0, immediate3D = 0;
  // The injected redraw functions stand in for real windows; the 2D one counts calls and the 3D
  // one counts only immediate redraws.
  manager->SetRedrawFunction(axial->GetRenderWindow(), [&](bool) { ++redraws2D; });
  manager->SetRedrawFunction(volume->GetRenderWindow(), [&](bool immediate) { immediate3D += immediate ? 1 : 0; });

  // A 2D-only request flags and redraws only the window whose renderer uses the 2D mapper slot,
  // leaving the 3D window unflagged.
  manager->RequestUpdateAll(mitk::RenderingManager::REQUEST_UPDATE_2DWINDOWS);
  EXPECT_TRUE(manager->IsUpdateRequested(axial->GetRenderWindow()));
  EXPECT_FALSE(manager->IsUpdateRequested(volume->GetRenderWindow()));
  EXPECT_EQ(redraws2D, 1);

  // A forced 3D update calls the 3D window's function with `immediate` true and does not touch the
  // 2D counter.
  manager->ForceImmediateUpdateAll(mitk::RenderingManager::REQUEST_UPDATE_3DWINDOWS);
  EXPECT_EQ(immediate3D, 1);
  EXPECT_EQ(redraws2D, 1);

  // `RenderingDone` clears the pending-request flag set by the earlier request.
  manager->RenderingDone(axial->GetRenderWindow());
  EXPECT_FALSE(manager->IsUpdateRequested(axial->GetRenderWindow()));
}

TEST(RenderingManager, ViewsFollowTheBoundsOfVisibleObjectsThatCount)
{
  auto renderer = mitk::BaseRenderer::New("bounds.widget3");
  renderer->SetMapperID(mitk::BaseRenderer::Standard3D);
  auto storage = mitk::DataStorage::New();

  // Only `inside` counts: `hidden` would stretch x to 100 and `excluded` would stretch x to -50.
  // The bounds checked below stay at 0 to 10 in x and end at 10 in z.
  auto inside = mitk::test::MakeNode(mitk::test::MakeBox(0, 10, 0, 10, 0, 10), "inside");
  auto hidden = mitk::test::MakeNode(mitk::test::MakeBox(0, 100, 0, 10, 0, 10), "hidden");
  hidden->SetVisibility(false);
  auto excluded = mitk::test::MakeNode(mitk::test::MakeBox(-50, 10, 0, 10, 0, 10), "excluded");
  excluded->SetBoolProperty("includeInBoundingBox", false);
  storage->Add(inside);
  storage->Add(hidden);
  storage->Add(excluded);

  // The renderer was never given this storage; it still gets the new geometry, as initialization
  // reaches every registered renderer.
  mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
  const mitk::BaseGeometry* world = renderer->GetSliceNavigationController()->GetCurrentGeometry3D();
  ASSERT_NE(world, nullptr);
  const auto bounds = world->GetWorldBounds();
  EXPECT_NEAR(bounds[0], 0, 1e-6);
  EXPECT_NEAR(bounds[1], 10, 1e-6);
  EXPECT_NEAR(bounds[5], 10, 1e-6);
}

TEST(RenderingManager, TimeNavigationMovesEveryRenderer)
{
  auto renderer = mitk::BaseRenderer::New("time.widget0");
  auto timeGeometry = mitk::ProportionalTimeGeometry::New();
  const int size[3] = {4, 4, 4};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  auto image = mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 0; });
  // Three time steps sharing the image geometry.
  timeGeometry->Initialize(image->GetGeometry(0), 3);
  auto* manager = mitk::RenderingManager::GetInstance();
  manager->InitializeViews(timeGeometry.GetPointer());
  auto* time = manager->GetTimeNavigationController();
  EXPECT_EQ(time->GetNumberOfTimeSteps(), 3u);
  time->SetSelectedTimeStep(2);
  EXPECT_EQ(renderer->GetTimeStep(), 2u);
  // Step 7 is beyond the last step, 2, so the selection stays at 2.
  time->SetSelectedTimeStep(7); // clamped
  EXPECT_EQ(time->GetSelectedTimeStep(), 2u);
  time->SetSelectedTimeStep(0);
  EXPECT_EQ(renderer->GetTimeStep(), 0u);
}

namespace
{
  // Its `alive` count lets the test see when the handler creates and destroys storages.
  struct CountedStorage
  {
    static int alive;
    CountedStorage() { ++alive; }
    ~CountedStorage() { --alive; }
  };
  int CountedStorage::alive = 0;
}

TEST(LocalStorageHandler, OneStoragePerRendererDroppedWithTheRenderer)
{
  mitk::LocalStorageHandler<CountedStorage> handler;
  auto a = mitk::BaseRenderer::New("storage.a");
  auto b = mitk::BaseRenderer::New("storage.b");
  CountedStorage* sa = handler.GetLocalStorage(a);
  EXPECT_EQ(handler.GetLocalStorage(a), sa);
  handler.GetLocalStorage(b);
  EXPECT_EQ(CountedStorage::alive, 2);
  // Releasing `b` destroys that renderer, and the handler drops its storage: `alive` and the
  // storage count both fall to 1, and `a` keeps the same storage.
  b = nullptr;
  EXPECT_EQ(CountedStorage::alive, 1);
  EXPECT_EQ(handler.GetNumberOfStorages(), 1u);
  EXPECT_EQ(handler.FindLocalStorage(a), sa);
}
