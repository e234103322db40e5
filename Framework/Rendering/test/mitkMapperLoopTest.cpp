/*
 * Tests the loop a renderer runs in `PrepareRender` over the nodes of its storage. It checks which
 * mappers generate data, which props reach the vtk renderer, their layer order and the
 * per-renderer storage kept by a mapper. `CountingMapper` counts its generation calls and hands
 * out one actor per renderer from a `LocalStorageHandler`. A closing test covers `PickObject` in
 * 3D, by ray on drawn props, and in 2D, by layer on the current plane.
 */
#include <mitkTestingVtkData.h>

#include <mitkBaseRenderer.h>
#include <mitkDataStorage.h>
#include <mitkLocalStorageHandler.h>
#include <mitkRenderingManager.h>
#include <mitkVtkMapper.h>

#include <vtkActor.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

namespace
{
  // Counts generation calls and gives one actor per renderer.
  class CountingMapper : public mitk::VtkMapper
  {
  public:
    mitkClassMacro(CountingMapper, mitk::VtkMapper);
    itkFactorylessNewMacro(Self);

    // Per-renderer state; each renderer that asks the handler gets its own actor.
    struct Storage : public mitk::Mapper::BaseLocalStorage
    {
      vtkSmartPointer<vtkActor> actor = vtkSmartPointer<vtkActor>::New();
    };

    // Number of `GenerateDataForRenderer` calls across all renderers; tests use it to see whether
    // a node was processed.
    int generated = 0;
    // The handler makes the storage on first request for a renderer, so asking for the prop before
    // any render still gives a stable actor.
    vtkProp* GetVtkProp(mitk::BaseRenderer* renderer) override { return m_LSH.GetLocalStorage(renderer)->actor; }

  protected:
    void GenerateDataForRenderer(mitk::BaseRenderer*) override { ++generated; }
    mitk::LocalStorageHandler<Storage> m_LSH;
  };

  bool Contains(const std::vector<vtkProp*>& props, vtkProp* prop)
  {
    return std::find(props.begin(), props.end(), prop) != props.end();
  }
}

TEST(MapperLoop, HiddenNodesAreUpdatedButTheirPropsLeaveTheRenderer)
{
  auto renderer = mitk::BaseRenderer::New("loop.widget0");
  auto storage = mitk::DataStorage::New();
  renderer->SetDataStorage(storage);
  auto node = mitk::test::MakeNode(mitk::test::MakeBox(0, 1, 0, 1, 0, 1), "box");
  auto mapper = CountingMapper::New();
  node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
  storage->Add(node);

  renderer->PrepareRender();
  vtkProp* prop = mapper->GetVtkProp(renderer);
  // One `PrepareRender` on one renderer generates once; the actor is listed among the mapper props
  // and added to the vtk renderer.
  EXPECT_EQ(mapper->generated, 1);
  EXPECT_TRUE(Contains(renderer->GetMapperProps(), prop));
  EXPECT_TRUE(renderer->GetVtkRenderer()->HasViewProp(prop));

  node->SetVisibility(false);
  renderer->PrepareRender();
  // A hidden node is still generated, taking the count to 2, but its prop is taken off the vtk
  // renderer.
  EXPECT_EQ(mapper->generated, 2);
  EXPECT_FALSE(renderer->GetVtkRenderer()->HasViewProp(prop));

  // Hidden for this renderer only.
  node->SetVisibility(true);
  // Global visibility is back on and the node is hidden only for `renderer`; the renderer-specific
  // value overrides the global one here.
  node->SetVisibility(false, renderer);
  renderer->PrepareRender();
  EXPECT_FALSE(renderer->GetVtkRenderer()->HasViewProp(prop));
  node->SetVisibility(true, renderer);
  renderer->PrepareRender();
  EXPECT_TRUE(renderer->GetVtkRenderer()->HasViewProp(prop));

  // A 3D renderer uses the other slot: no mapper there, nothing drawn.
  node->SetMapper(mitk::BaseRenderer::Standard3D, nullptr);
  auto volume = mitk::BaseRenderer::New("loop.widget3");
  // The 3D mapper ID makes this renderer read the `Standard3D` slot, which was just cleared, so it
  // finds no props.
  volume->SetMapperID(mitk::BaseRenderer::Standard3D);
  volume->SetDataStorage(storage);
  volume->PrepareRender();
  EXPECT_TRUE(volume->GetMapperProps().empty());

  // Removing the node removes its prop.
  storage->Remove(node);
  renderer->PrepareRender();
  EXPECT_FALSE(renderer->GetVtkRenderer()->HasViewProp(prop));
}

TEST(MapperLoop, PropsAreOrderedByLayer)
{
  auto renderer = mitk::BaseRenderer::New("layers.widget0");
  auto storage = mitk::DataStorage::New();
  renderer->SetDataStorage(storage);
  // Expected order sorts layers ascending: -1, 0, 3, 7, which are mappers 1, 3, 0, 2 in creation
  // order.
  const int layers[] = {3, -1, 7, 0};
  std::vector<CountingMapper::Pointer> mappers;
  for (int layer : layers)
  {
    auto node = mitk::test::MakeNode(mitk::test::MakeBox(0, 1, 0, 1, 0, 1), "n");
    node->SetIntProperty("layer", layer);
    auto mapper = CountingMapper::New();
    node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
    storage->Add(node);
    mappers.push_back(mapper);
  }
  renderer->PrepareRender();
  const auto props = renderer->GetMapperProps();
  ASSERT_EQ(props.size(), 4u);
  EXPECT_EQ(props[0], mappers[1]->GetVtkProp(renderer));
  EXPECT_EQ(props[1], mappers[3]->GetVtkProp(renderer));
  EXPECT_EQ(props[2], mappers[0]->GetVtkProp(renderer));
  EXPECT_EQ(props[3], mappers[2]->GetVtkProp(renderer));
}

// The first renderer is destroyed at the end of the block, and a new renderer under the same name
// must generate again. A count of 2 means it got a fresh storage rather than the dropped one.
TEST(MapperLoop, LocalStoragesAreDroppedWithTheirRenderer)
{
  auto mapper = CountingMapper::New();
  auto node = mitk::test::MakeNode(mitk::test::MakeBox(0, 1, 0, 1, 0, 1), "box");
  node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
  auto storage = mitk::DataStorage::New();
  storage->Add(node);
  {
    auto renderer = mitk::BaseRenderer::New("temporary.widget0");
    renderer->SetDataStorage(storage);
    renderer->PrepareRender();
  }
  // The mapper outlives the renderer without touching it again.
  auto again = mitk::BaseRenderer::New("temporary.widget0");
  again->SetDataStorage(storage);
  again->PrepareRender();
  EXPECT_EQ(mapper->generated, 2);
}

#include <mitkSurfaceVtkMapper3D.h>

TEST(Picking, PickObjectFindsTheNodeUnderThePointer)
{
  auto storage = mitk::DataStorage::New();
  auto box = mitk::test::MakeBox(0, 10, 0, 10, 0, 10);
  auto node = mitk::test::MakeNode(box, "box");
  node->SetMapper(mitk::BaseRenderer::Standard3D, mitk::SurfaceVtkMapper3D::New());
  storage->Add(node);

  // 3D: ray picking on what the renderer draws.
  auto volume = mitk::BaseRenderer::New("pick.widget3");
  volume->SetMapperID(mitk::BaseRenderer::Standard3D);
  volume->SetDataStorage(storage);
  mitk::RenderingManager::GetInstance()->InitializeViews(box->GetTimeGeometry());
  // The anterior view looks along +y at the cube, so the ray through the window centre hits the
  // face at y = 0.
  volume->GetCameraController()->SetViewToAnterior();
  volume->PrepareRender();
  mitk::Point2D centre;
  centre[0] = 150;
  centre[1] = 150;
  mitk::Point3D world;
  EXPECT_EQ(volume->PickObject(centre, world), node.GetPointer());
  EXPECT_NEAR(world[1], 0.0, 1e-6); // the front face, seen from the front
  mitk::Point2D corner;
  // Pixel (1, 1) is at the window corner, off the cube, so the pick returns null.
  corner.Fill(1);
  EXPECT_EQ(volume->PickObject(corner, world), nullptr);

  // Not pickable: nothing.
  node->SetBoolProperty("pickable", false);
  volume->PrepareRender();
  EXPECT_EQ(volume->PickObject(centre, world), nullptr);
  node->SetBoolProperty("pickable", true);

  // 2D: the node whose data contains the point on the plane, highest layer first.
  auto axial = mitk::BaseRenderer::New("pick.widget0");
  axial->SetDataStorage(storage);
  mitk::RenderingManager::GetInstance()->InitializeViews(box->GetTimeGeometry());
  auto upper = mitk::test::MakeNode(mitk::test::MakeBox(0, 10, 0, 10, 0, 10), "upper");
  // Layer 2 puts `upper` over the identical `node`, so the 2D pick returns `upper`. Once it is
  // hidden, the pick falls through to `node`.
  upper->SetIntProperty("layer", 2);
  storage->Add(upper);
  EXPECT_EQ(axial->PickObject(centre, world), upper.GetPointer());
  // In 2D the picked world point lies on the current plane, so its z equals the plane origin's z.
  EXPECT_NEAR(world[2], axial->GetCurrentWorldPlaneGeometry()->GetOrigin()[2], 1e-9);
  upper->SetVisibility(false);
  EXPECT_EQ(axial->PickObject(centre, world), node.GetPointer());
}
