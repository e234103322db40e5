/*
 * Checks the geometry helpers against hand-built data. It covers the bounds of one geometry
 * (axis-aligned, rotated or null), scene bounds from a data storage, and cutting one time step out
 * of a 4-D image. In the scene bounds, only visible nodes whose "includeInBoundingBox" is not
 * false count. Bounds are six numbers: minimum then maximum for x, then y, then z. Each test
 * builds its own data, so none depends on another.
 */
#include "OrvekGeometry.h"

#include <mitkTestingData.h>
#include <mitkTestingGeometry.h>

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkGeometry3D.h>
#include <mitkImage.h>
#include <mitkPixelType.h>

#include <gtest/gtest.h>

#include <cmath>

using Orvek::Geometry::Bounds;

namespace
{
  using mitk::test::AddOneVoxelImage;
  using mitk::test::BoxGeometry;

  // Compares all six bounds within 1e-9, which absorbs rounding from the rotation; the message
  // names the index that differs.
  void ExpectBounds(const Bounds& actual, const Bounds& expected)
  {
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(actual[i], expected[i], 1e-9) << "bound " << i;
  }
}

TEST(GeometryHelpers, BoundingBoxOfAxisAlignedAndRotatedGeometry)
{
  auto box = BoxGeometry(0, 10);
  ExpectBounds(Orvek::Geometry::GetBoundingBox(box), {0, 10, 0, 10, 0, 10});

  auto rotated = BoxGeometry(0, 10);
  auto transform = mitk::AffineTransform3D::New();
  itk::Vector<double, 3> axis;
  axis[0] = 0;
  axis[1] = 0;
  axis[2] = 1;
  transform->Rotate3D(axis, M_PI / 4);
  rotated->SetIndexToWorldTransform(transform);
  // h = 10/√2 ≈ 7.071. In the expected bounds (10,0) lands on (h,h), (0,10) on (−h,h) and (10,10)
  // on (0,2h), while z stays 0 to 10.
  const double h = 10 / std::sqrt(2.0);
  // Corners (0,0), (10,0), (0,10), (10,10) rotated by 45 degrees about z.
  ExpectBounds(Orvek::Geometry::GetBoundingBox(rotated), {-h, h, 0, 2 * h, 0, 10});
}

TEST(GeometryHelpers, BoundingBoxKeepsSentinelsOnlyBeyondThem)
{
  // A null geometry gives each minimum 99999 and each maximum −99999. A box from 100000 to 200000
  // keeps 99999 as its lower bounds, so the minima start from that value and only the maxima take
  // the box.
  ExpectBounds(Orvek::Geometry::GetBoundingBox(nullptr), {99999, -99999, 99999, -99999, 99999, -99999});
  auto far = BoxGeometry(100000, 200000);
  ExpectBounds(Orvek::Geometry::GetBoundingBox(far), {99999, 200000, 99999, 200000, 99999, 200000});
}

TEST(GeometryHelpers, SceneBoundsCountVisibleIncludedNodes)
{
  auto storage = mitk::DataStorage::New();
  // Judged by the bounds expected, this adds a visible node whose box spans the two numbers on
  // every axis and returns the node.
  AddOneVoxelImage(storage, 0, 10);
  ExpectBounds(Orvek::Geometry::GetSceneBounds(storage), {0, 10, 0, 10, 0, 10});

  // Excluded even though visible.
  auto excluded = AddOneVoxelImage(storage, -50, 50);
  excluded->SetBoolProperty("includeInBoundingBox", false);
  ExpectBounds(Orvek::Geometry::GetSceneBounds(storage), {0, 10, 0, 10, 0, 10});

  // A node with the property true counts like one without it.
  auto included = AddOneVoxelImage(storage, 5, 20);
  included->SetBoolProperty("includeInBoundingBox", true);
  // The union of 0–10 and 5–20 is 0–20; the excluded −50 to 50 node still adds nothing.
  ExpectBounds(Orvek::Geometry::GetSceneBounds(storage), {0, 20, 0, 20, 0, 20});

  // Hidden nodes do not count.
  included->SetVisibility(false);
  ExpectBounds(Orvek::Geometry::GetSceneBounds(storage), {0, 10, 0, 10, 0, 10});
}

TEST(GeometryHelpers, SceneBoundsOfEmptySceneAreFixed)
{
  auto storage = mitk::DataStorage::New();
  // An empty scene, a scene of hidden nodes only and a null storage all give the same bounds as a
  // null geometry.
  const Bounds empty = Orvek::Geometry::GetSceneBounds(storage);
  ExpectBounds(empty, Orvek::Geometry::GetBoundingBox(nullptr));
  auto hidden = AddOneVoxelImage(storage, 0, 1);
  hidden->SetVisibility(false);
  ExpectBounds(Orvek::Geometry::GetSceneBounds(storage), empty);
  ExpectBounds(Orvek::Geometry::GetSceneBounds(nullptr), empty);
}

TEST(GeometryHelpers, ImageForSelectedTimeTakesOneStep)
{
  auto image = mitk::Image::New();
  const unsigned int dims[4] = {2, 2, 1, 3};
  // Sizes 2×2×1×3 hold 12 shorts, four per time step, written as 0 to 11 in buffer order.
  image->Initialize(mitk::MakePixelType<short>(), 4, dims);
  auto* voxels = static_cast<short*>(image->GetData());
  for (int i = 0; i < 12; ++i)
    voxels[i] = static_cast<short>(i);

  auto step = Orvek::Geometry::GetImageForSelectedTime(image, 2);
  ASSERT_TRUE(step.IsNotNull());
  EXPECT_EQ(step->GetDimension(), 3u);
  EXPECT_EQ(step->GetTimeSteps(), 1u);
  const auto* out = static_cast<const short*>(step->GetData());
  // Time step 2 starts at buffer offset 2 × 4 = 8, so its four voxels read 8 to 11.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(out[i], 8 + i);
  EXPECT_TRUE(Orvek::Geometry::GetImageForSelectedTime(nullptr, 0).IsNull());
}
