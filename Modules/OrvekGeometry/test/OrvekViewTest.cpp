/*
 * Checks the view helpers and the reinit scope guard. The FourWindows fixture creates four
 * renderers under the names the helpers look up: axial, sagittal and coronal 2-D ones, and one 3-D
 * one. It also initialises the views to a 20-voxel cube, so lookups and crosshair moves and reads
 * can be compared with its own renderers and cameras. ReinitCounter counts the rendering manager's
 * views-initialized events. The guard tests use it to see whether leaving a guard's scope
 * reinitialised the views, which should happen only when the scene bounds differ.
 */
#include "OrvekReinitOnBoundsChangeScopeGuard.h"
#include "OrvekView.h"

#include <mitkTestingData.h>
#include <mitkTestingGeometry.h>

#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkPixelType.h>
#include <mitkRenderingManager.h>

#include <itkCommand.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
  using mitk::test::AddOneVoxelImage;
  using mitk::test::P;

  // Counts events only while it lives. The constructor registers the observer and keeps its tag,
  // and the destructor removes the observer by that tag.
  struct ReinitCounter
  {
    int count = 0;
    unsigned long tag = 0;
    ReinitCounter()
    {
      auto command = itk::SimpleMemberCommand<ReinitCounter>::New();
      command->SetCallbackFunction(this, &ReinitCounter::Count);
      tag = mitk::RenderingManager::GetInstance()->AddObserver(mitk::RenderingManagerViewsInitializedEvent(), command);
    }
    ~ReinitCounter() { mitk::RenderingManager::GetInstance()->RemoveObserver(tag); }
    void Count() { ++count; }
  };

  // The four windows of the standard editor, without a screen.
  class FourWindows : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      const mitk::AnatomicalPlane planes[3] = {mitk::AnatomicalPlane::Axial, mitk::AnatomicalPlane::Sagittal,
                                               mitk::AnatomicalPlane::Coronal};
      for (int i = 0; i < 4; ++i)
      {
        // The lookups in the tests find renderers by these names, widget0 to widget3, so the names
        // must stay as written.
        renderers[i] = mitk::BaseRenderer::New(("stdmulti.widget" + std::to_string(i)).c_str());
        if (i < 3)
          renderers[i]->GetSliceNavigationController()->SetViewDirection(planes[i]);
        else
          renderers[i]->SetMapperID(mitk::BaseRenderer::Standard3D);
      }
      // A 20 mm cube of 1 mm voxels centred on 10.
      auto image = mitk::Image::New();
      const unsigned int dims[3] = {20, 20, 20};
      image->Initialize(mitk::MakePixelType<unsigned char>(), 3, dims);
      // With 1 mm voxels, origin 0.5 puts voxel centres at 0.5 … 19.5, which is why the crosshair
      // target uses .5 coordinates.
      image->GetGeometry(0)->SetOrigin(P(0.5, 0.5, 0.5));
      mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
    }

    // Indexes 0 to 2 hold the axial, sagittal and coronal renderers and index 3 holds the 3-D one;
    // the tests compare every lookup against these pointers.
    mitk::BaseRenderer::Pointer renderers[4];
  };
}

TEST_F(FourWindows, RenderersAreFoundByWindowName)
{
  EXPECT_EQ(Orvek::View::GetAxialRenderer(), renderers[0].GetPointer());
  EXPECT_EQ(Orvek::View::GetSagittalRenderer(), renderers[1].GetPointer());
  EXPECT_EQ(Orvek::View::GetCoronalRenderer(), renderers[2].GetPointer());
  EXPECT_EQ(Orvek::View::Get3DRenderer(), renderers[3].GetPointer());
  EXPECT_EQ(Orvek::View::GetRenderer("stdmulti.widget3"), Orvek::View::Get3DRenderer());
  EXPECT_EQ(Orvek::View::GetRenderer("stdmulti.widget9"), nullptr);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Orvek::View::GetRenderer(static_cast<mitk::AnatomicalPlane>(i)), renderers[i].GetPointer());
  // Plane values past the four renderers, 4 or −1, find nothing.
  EXPECT_EQ(Orvek::View::GetRenderer(static_cast<mitk::AnatomicalPlane>(4)), nullptr);
  EXPECT_EQ(Orvek::View::GetRenderer(static_cast<mitk::AnatomicalPlane>(-1)), nullptr);

  const auto twoD = Orvek::View::Get2DRenderers();
  ASSERT_EQ(twoD.size(), 3u);
  const auto cameras = Orvek::View::Get2DCameras();
  ASSERT_EQ(cameras.size(), 3u);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(twoD[i], renderers[i].GetPointer());
    EXPECT_EQ(cameras[i], renderers[i]->GetVtkRenderer()->GetActiveCamera());
  }
}

TEST_F(FourWindows, CrosshairMovesToThePointAndReadsBack)
{
  const mitk::Point3D target = P(3.5, 14.5, 7.5); // voxel centres: slices lie there
  Orvek::View::SetCrosshairPosition(target);
  const mitk::Point3D read = Orvek::View::GetCrosshairPosition();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(read[i], target[i], 1e-9) << "axis " << i;

  // Each 2D view is centred on the point in its plane.
  for (int i = 0; i < 3; ++i)
  {
    // Each camera's focal point must equal the target on all three axes, not only in the
    // coordinate its plane fixes.
    const double* focal = renderers[i]->GetVtkRenderer()->GetActiveCamera()->GetFocalPoint();
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(focal[axis], target[axis], 1e-9) << "window " << i << " axis " << axis;
  }
}

TEST_F(FourWindows, CrosshairTakesEachCoordinateFromItsView)
{
  // Focal points that differ everywhere except in the coordinate each view decides.
  renderers[0]->GetVtkRenderer()->GetActiveCamera()->SetFocalPoint(100, 200, 7);
  renderers[1]->GetVtkRenderer()->GetActiveCamera()->SetFocalPoint(3, 300, 400);
  renderers[2]->GetVtkRenderer()->GetActiveCamera()->SetFocalPoint(500, 14, 600);
  const mitk::Point3D read = Orvek::View::GetCrosshairPosition();
  // x = 3 comes from the sagittal view, y = 14 from the coronal and z = 7 from the axial; all
  // other focal coordinates are ignored.
  EXPECT_EQ(read, P(3, 14, 7));
}

TEST(ViewHelpers, WithoutEditorEveryRendererIsNull)
{
  // Outside the fixture every renderer and camera returned must be null; an empty list also passes
  // these loops.
  EXPECT_EQ(Orvek::View::Get3DRenderer(), nullptr);
  for (auto* renderer : Orvek::View::Get2DRenderers())
    EXPECT_EQ(renderer, nullptr);
  for (auto* camera : Orvek::View::Get2DCameras())
    EXPECT_EQ(camera, nullptr);
}

TEST(ReinitGuard, ReinitialisesOnlyWhenSceneBoundsChange)
{
  auto storage = mitk::DataStorage::New();
  AddOneVoxelImage(storage, 0, 10);
  auto inner = AddOneVoxelImage(storage, 2, 4);

  struct Case
  {
    const char* name;
    std::function<void()> change;
    int expected;
  };
  // Declared outside the table so the excluding case reaches the node the previous case added.
  // Cases run in order on one storage, so their changes add up.
  mitk::DataNode::Pointer outside;
  // The box starts at 0–10. Hiding the 2–4 node leaves it there, so 0 reinits. Adding 20–30 grows
  // it to 0–30, so 1. Excluding that node shrinks it back to 0–10, so 1. Adding an excluded −50 to
  // 50 node leaves it, so 0.
  const Case cases[] = {
    {"nothing", [] {}, 0},
    {"hide a node inside the others", [&] { inner->SetVisibility(false); }, 0},
    {"add a visible node outside", [&] { outside = AddOneVoxelImage(storage, 20, 30); }, 1},
    {"exclude it from the box", [&] { outside->SetBoolProperty("includeInBoundingBox", false); }, 1},
    {"add an excluded node", [&] {
       auto excluded = AddOneVoxelImage(storage, -50, 50);
       excluded->SetBoolProperty("includeInBoundingBox", false);
     }, 0},
  };
  for (const auto& c : cases)
  {
    // A fresh counter per case, so counts do not carry over between cases.
    ReinitCounter counter;
    {
      Orvek::Geometry::ReinitOnBoundsChangeScopeGuard guard(storage);
      c.change();
      EXPECT_EQ(counter.count, 0) << c.name << ": never at construction";
    }
    // The reinit comes from the guard's destructor at the end of the inner scope, so the expected
    // count is checked only after it.
    EXPECT_EQ(counter.count, c.expected) << c.name;
  }
}

TEST(ReinitGuard, EmptySceneDoesNotFail)
{
  auto storage = mitk::DataStorage::New();
  ReinitCounter counter;
  {
    Orvek::Geometry::ReinitOnBoundsChangeScopeGuard guard(storage);
  }
  {
    Orvek::Geometry::ReinitOnBoundsChangeScopeGuard guard(nullptr);
  }
  EXPECT_EQ(counter.count, 0);
  {
    Orvek::Geometry::ReinitOnBoundsChangeScopeGuard guard(storage);
    // One counter spans all three scopes. The empty and null storages add no reinit, while a first
    // node moves the bounds off the empty-scene values and adds one.
    AddOneVoxelImage(storage, 0, 1);
  }
  EXPECT_EQ(counter.count, 1);
}
