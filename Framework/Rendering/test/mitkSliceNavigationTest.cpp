/*
 * Tests how `InitializeViews` turns an image geometry into slices for three 2D renderers (axial,
 * sagittal, coronal) and a 3D renderer, created fresh by the fixture for each test. The cases
 * cover slice counts and plane extents, choosing a slice from a world point, plane update times,
 * rotated geometries, the 2D camera following the plane, and the 3D camera's standard views. The
 * test image has voxel extents of 10, 40 and 90 mm along x, y and z, and its origin is the centre
 * of voxel 0.
 */
#include <mitkTestingVtkData.h>
#include <mitkTestingGeometry.h>

#include <mitkBaseRenderer.h>
#include <mitkRenderingManager.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
  using mitk::test::P;

  // 10 x 20 x 30 voxels of spacing (1, 2, 3) at origin (5, 6, 7).
  mitk::Image::Pointer TestImage()
  {
    const int size[3] = {10, 20, 30};
    const double spacing[3] = {1, 2, 3}, origin[3] = {5, 6, 7};
    return mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 1; });
  }

  mitk::Vector3D UnitNormal(const mitk::PlaneGeometry* plane)
  {
    // The normal may not be of unit length, so it is normalised before reading which world axis it
    // follows.
    mitk::Vector3D n = plane->GetNormal();
    n.Normalize();
    return n;
  }

  class SliceNavigation : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      const mitk::AnatomicalPlane directions[3] = {mitk::AnatomicalPlane::Axial, mitk::AnatomicalPlane::Sagittal,
                                                   mitk::AnatomicalPlane::Coronal};
      for (int i = 0; i < 3; ++i)
      {
        renderers[i] = mitk::BaseRenderer::New(("nav.widget" + std::to_string(i)).c_str());
        renderers[i]->GetSliceNavigationController()->SetViewDirection(directions[i]);
      }
      renderers[3] = mitk::BaseRenderer::New("nav.widget3");
      renderers[3]->SetMapperID(mitk::BaseRenderer::Standard3D);
      image = TestImage();
    }
    mitk::BaseRenderer::Pointer renderers[4];
    mitk::Image::Pointer image;
  };
}

TEST_F(SliceNavigation, InitializeViewsCutsTheGeometryIntoVoxelCentredSlices)
{
  ASSERT_TRUE(mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry()));

  struct Expected
  {
    int window;
    unsigned int slices;
    int normalAxis;
    double width, height; // millimetres
  };
  // Each entry: window, slice count, normal axis, width, height. Axial cuts z into 30 slices of 10
  // by 40 mm, sagittal cuts x into 10 slices of 40 by 90 mm, and coronal cuts y into 20 slices of
  // 10 by 90 mm.
  const Expected expected[] = {{0, 30, 2, 10, 40}, {1, 10, 0, 40, 90}, {2, 20, 1, 10, 90}};
  for (const auto& e : expected)
  {
    auto* snc = renderers[e.window]->GetSliceNavigationController();
    EXPECT_EQ(snc->GetNumberOfSlices(), e.slices) << e.window;
    // Initialization selects the middle slice, `slices / 2`: 15, 5 and 10.
    EXPECT_EQ(snc->GetSliceIndex(), e.slices / 2) << e.window;
    const mitk::PlaneGeometry* plane = renderers[e.window]->GetCurrentWorldPlaneGeometry();
    ASSERT_NE(plane, nullptr);
    EXPECT_NEAR(std::abs(UnitNormal(plane)[e.normalAxis]), 1.0, 1e-9) << e.window;
    EXPECT_NEAR(plane->GetNormal().GetNorm(), 1.0, 1e-9) << "normal in millimetres";
    EXPECT_NEAR(plane->GetExtentInMM(0), e.width, 1e-9) << e.window;
    EXPECT_NEAR(plane->GetExtentInMM(1), e.height, 1e-9) << e.window;
  }

  // The middle axial slice (15) lies at the voxel centre z = 7 + 15 * 3.
  const mitk::PlaneGeometry* axial = renderers[0]->GetCurrentWorldPlaneGeometry();
  EXPECT_NEAR(axial->GetOrigin()[2], 52.0, 1e-9);

  // The 3-D geometry of every window is the one given.
  for (auto& renderer : renderers)
  {
    const mitk::BaseGeometry* geometry = renderer->GetSliceNavigationController()->GetCurrentGeometry3D();
    ASSERT_NE(geometry, nullptr);
    const auto a = geometry->GetWorldBounds();
    const auto b = image->GetGeometry()->GetWorldBounds();
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(a[i], b[i], 1e-9);
  }
}

TEST_F(SliceNavigation, SelectSliceByPointPicksTheVoxelLayer)
{
  mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  auto* axial = renderers[0]->GetSliceNavigationController();

  struct Case
  {
    double z;
    unsigned int slice;
  };
  // Voxel layer k spans z in [7 + 3k - 1.5, 7 + 3k + 1.5).
  const Case cases[] = {{7.0, 0}, {5.5, 0}, {8.4, 0}, {8.6, 1}, {17.2, 3}, {94.0, 29}, {95.4, 29}};
  for (const auto& c : cases)
  {
    axial->SelectSliceByPoint(P(9, 20, c.z));
    EXPECT_EQ(axial->GetSliceIndex(), c.slice) << c.z;
    EXPECT_NEAR(renderers[0]->GetCurrentWorldPlaneGeometry()->GetOrigin()[2], 7.0 + 3.0 * c.slice, 1e-9);
  }
  // Beyond the first or last layer: unchanged.
  axial->SetSliceIndex(4);
  // z = 5.0 lies below layer 0's start at 5.5, and z = 200 lies above layer 29's end at 95.5, so
  // both leave slice 4 selected.
  axial->SelectSliceByPoint(P(9, 20, 5.0));
  EXPECT_EQ(axial->GetSliceIndex(), 4u);
  axial->SelectSliceByPoint(P(9, 20, 200.0));
  EXPECT_EQ(axial->GetSliceIndex(), 4u);
}

TEST_F(SliceNavigation, ThePlaneUpdateTimeMovesOnEverySliceChange)
{
  mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  auto* axial = renderers[0]->GetSliceNavigationController();
  const auto t0 = renderers[0]->GetCurrentWorldPlaneGeometryUpdateTime();
  const mitk::PlaneGeometry* plane = renderers[0]->GetCurrentWorldPlaneGeometry();
  axial->SetSliceIndex(3);
  const auto t1 = renderers[0]->GetCurrentWorldPlaneGeometryUpdateTime();
  EXPECT_GT(t1, t0);
  // Setting the index already selected does not change the update time.
  axial->SetSliceIndex(3);
  EXPECT_EQ(renderers[0]->GetCurrentWorldPlaneGeometryUpdateTime(), t1);
  // One plane object, updated in place; also the data the crosshair nodes hold.
  EXPECT_EQ(renderers[0]->GetCurrentWorldPlaneGeometry(), plane);
  EXPECT_EQ(renderers[0]->GetCurrentWorldPlaneGeometryData()->GetPlaneGeometry(), plane);
  // An index past the end is clamped to the last slice, 29.
  axial->SetSliceIndex(1000);
  EXPECT_EQ(axial->GetSliceIndex(), 29u);
}

TEST_F(SliceNavigation, RotatedGeometriesAreCutAlongTheirAxesClosestToTheViewDirection)
{
  // Rotate the image 90 degrees about z: its x axis points along world y.
  auto geometry = image->GetGeometry();
  auto transform = mitk::AffineTransform3D::New();
  auto matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  mitk::Matrix3D rotation;
  rotation.Fill(0);
  // This matrix takes index x to world y and index y to world -x, leaving z unchanged.
  rotation[0][1] = -1;
  rotation[1][0] = 1;
  rotation[2][2] = 1;
  transform->SetMatrix(rotation * matrix);
  transform->SetOffset(geometry->GetIndexToWorldTransform()->GetOffset());
  geometry->SetIndexToWorldTransform(transform);
  mitk::RenderingManager::GetInstance()->InitializeViews(geometry);

  // Sagittal (normal along world x) now cuts the image's y axis (20 voxels).
  EXPECT_EQ(renderers[1]->GetSliceNavigationController()->GetNumberOfSlices(), 20u);
  EXPECT_NEAR(std::abs(UnitNormal(renderers[1]->GetCurrentWorldPlaneGeometry())[0]), 1.0, 1e-9);
  // Coronal (normal along world y) cuts the image's x axis (10 voxels).
  EXPECT_EQ(renderers[2]->GetSliceNavigationController()->GetNumberOfSlices(), 10u);
}

TEST_F(SliceNavigation, CameraFollowsThePlaneAndMovesToPlanePoints)
{
  mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  mitk::BaseRenderer* axial = renderers[0];
  vtkCamera* camera = axial->GetVtkRenderer()->GetActiveCamera();
  // The 2D camera uses parallel projection and looks along the axial normal, world z.
  EXPECT_TRUE(camera->GetParallelProjection());
  double dop[3];
  camera->GetDirectionOfProjection(dop);
  EXPECT_NEAR(std::abs(dop[2]), 1.0, 1e-9);

  // The plane point (2, 3) mm lies at world (plane origin) + 2 right + 3 down.
  const mitk::PlaneGeometry* plane = axial->GetCurrentWorldPlaneGeometry();
  mitk::Point2D p2;
  p2[0] = 2;
  p2[1] = 3;
  // Moving to a plane point puts the focal point at that point mapped into world space.
  axial->GetCameraController()->MoveCameraToPoint(p2);
  double focal[3];
  camera->GetFocalPoint(focal);
  mitk::Point3D expected;
  plane->Map(p2, expected);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(focal[i], expected[i], 1e-9);

  // Map back through the plane gives the same 2-D point.
  mitk::Point2D back;
  plane->Map(expected, back);
  EXPECT_NEAR(back[0], 2, 1e-9);
  EXPECT_NEAR(back[1], 3, 1e-9);

  // A slice change keeps the in-plane position.
  renderers[0]->GetSliceNavigationController()->SetSliceIndex(2);
  double focal2[3];
  camera->GetFocalPoint(focal2);
  EXPECT_NEAR(focal2[0], focal[0], 1e-9);
  EXPECT_NEAR(focal2[1], focal[1], 1e-9);
  EXPECT_NEAR(focal2[2], 7.0 + 3.0 * 2, 1e-9);
}

TEST_F(SliceNavigation, StandardViewsOfThe3DCamera)
{
  mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  mitk::CameraController* controller = renderers[3]->GetCameraController();
  vtkCamera* camera = renderers[3]->GetVtkRenderer()->GetActiveCamera();
  struct Case
  {
    // Pointer to the view setter, plus the expected unit vector toward the camera and the view-up
    // vector.
    void (mitk::CameraController::*view)();
    double toCamera[3];
    double up[3];
  };
  const Case cases[] = {
    {&mitk::CameraController::SetViewToSinister, {1, 0, 0}, {0, 0, 1}},
    {&mitk::CameraController::SetViewToDexter, {-1, 0, 0}, {0, 0, 1}},
    {&mitk::CameraController::SetViewToCranial, {0, 0, 1}, {0, -1, 0}},
    {&mitk::CameraController::SetViewToCaudal, {0, 0, -1}, {0, -1, 0}},
    {&mitk::CameraController::SetViewToAnterior, {0, -1, 0}, {0, 0, 1}},
    {&mitk::CameraController::SetViewToPosterior, {0, 1, 0}, {0, 0, 1}},
  };
  const mitk::Point3D center = image->GetGeometry()->GetCenter();
  for (const auto& c : cases)
  {
    (controller->*c.view)();
    double dop[3], up[3], focal[3];
    camera->GetDirectionOfProjection(dop);
    camera->GetViewUp(up);
    camera->GetFocalPoint(focal);
    for (int i = 0; i < 3; ++i)
    {
      // The direction of projection points from the camera to the focal point, so its negation
      // points toward the camera. Every view must centre on the image centre.
      EXPECT_NEAR(-dop[i], c.toCamera[i], 1e-9);
      EXPECT_NEAR(up[i], c.up[i], 1e-9);
      EXPECT_NEAR(focal[i], center[i], 1e-6);
    }
  }
}
