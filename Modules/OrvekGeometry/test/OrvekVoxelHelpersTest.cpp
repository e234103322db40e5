/*
 * Checks the voxel helpers on small ITK images. The helpers report non-null voxels and their
 * linear indexes, the same indexes filtered by a known set, and their world points through a
 * geometry. Others give the distinct whole values of the middle slice, or wrap an ITK image as an
 * MITK image with spacing and origin. MakeImage, Set and AxisAlignedGeometry build inputs whose
 * expected indexes and points can be worked out by hand. Several tests pass outputs in already
 * filled to show the helpers append to them.
 */
#include "OrvekVoxelHelpers.h"

#include <mitkGeometry3D.h>
#include <mitkTestingGeometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Orvek::Geometry;

namespace
{
  // The region starts at index 0, so largest, buffered and requested regions coincide until a test
  // narrows the requested one; every voxel holds fill.
  template <typename TPixel>
  typename itk::Image<TPixel, 3>::Pointer MakeImage(unsigned int sx, unsigned int sy, unsigned int sz,
                                                    TPixel fill = 0)
  {
    using ImageType = itk::Image<TPixel, 3>;
    auto image = ImageType::New();
    typename ImageType::SizeType size = {{sx, sy, sz}};
    image->SetRegions(size);
    image->Allocate();
    image->FillBuffer(fill);
    return image;
  }

  template <typename TImage>
  void Set(TImage* image, long x, long y, long z, typename TImage::PixelType value)
  {
    typename TImage::IndexType index = {{x, y, z}};
    image->SetPixel(index, value);
  }

  // Isotropic spacing with no rotation; the expected points below follow world = origin + spacing
  // × index.
  mitk::Geometry3D::Pointer AxisAlignedGeometry(double spacing, const mitk::Point3D& origin)
  {
    auto geometry = mitk::Geometry3D::New();
    geometry->Initialize();
    mitk::Vector3D s;
    s.Fill(spacing);
    geometry->SetSpacing(s);
    geometry->SetOrigin(origin);
    return geometry;
  }

  using mitk::test::P;
}

TEST(VoxelHelpers, LinearIndexFollowsLargestRegionSize)
{
  struct Case
  {
    unsigned int sx, sy, sz;
    long x, y, z;
    unsigned int expected;
  };
  // The linear index is x + sx·y + sx·sy·z over the whole image size. For example, voxel (3,2,1)
  // of 4×3×2 gives 3 + 4·2 + 12·1 = 23, and voxel (2,1,0) of 3×3×2 gives 2 + 3·1 = 5.
  const Case cases[] = {
    {4, 3, 2, 2, 1, 0, 6},  {3, 3, 2, 2, 1, 0, 5},  {4, 3, 2, 3, 0, 0, 3},
    {4, 3, 2, 0, 1, 0, 4},  {4, 3, 2, 3, 2, 1, 23}, {5, 1, 1, 4, 0, 0, 4},
  };
  for (const auto& c : cases)
  {
    auto image = MakeImage<float>(c.sx, c.sy, c.sz);
    Set(image.GetPointer(), c.x, c.y, c.z, 1.0f);
    QSet<unsigned int> indexes;
    GetNonNullIndexes<float, 3>(image, indexes);
    EXPECT_EQ(indexes, QSet<unsigned int>{c.expected}) << c.sx << "x" << c.sy << "x" << c.sz << " voxel " << c.x
                                                        << "," << c.y << "," << c.z;
  }
}

TEST(VoxelHelpers, OnlyPositiveVoxelsCount)
{
  // Only values above zero count: −1 and NaN at x = 0 and 1 are skipped, while 1e-6 and infinity
  // at x = 2 and 3 are kept.
  auto floats = MakeImage<float>(4, 3, 2);
  Set(floats.GetPointer(), 0, 0, 0, -1.0f);
  Set(floats.GetPointer(), 1, 0, 0, std::numeric_limits<float>::quiet_NaN());
  Set(floats.GetPointer(), 2, 0, 0, 1e-6f);
  Set(floats.GetPointer(), 3, 0, 0, std::numeric_limits<float>::infinity());
  QSet<unsigned int> indexes{100}; // kept: the set is not cleared
  GetNonNullIndexes<float, 3>(floats, indexes);
  EXPECT_EQ(indexes, (QSet<unsigned int>{100, 2, 3}));

  auto shorts = MakeImage<short>(3, 1, 1);
  Set(shorts.GetPointer(), 0, 0, 0, -1);
  Set(shorts.GetPointer(), 2, 0, 0, 7);
  auto chars = MakeImage<char>(3, 1, 1);
  Set(chars.GetPointer(), 0, 0, 0, static_cast<char>(-5));
  Set(chars.GetPointer(), 1, 0, 0, 1);
  auto ubytes = MakeImage<unsigned char>(3, 1, 1);
  Set(ubytes.GetPointer(), 0, 0, 0, 255);
  auto geometry = AxisAlignedGeometry(1.0, P(0, 0, 0));

  std::vector<mitk::Point3D> points;
  GetNonNullPoints<short, 3>(shorts, geometry, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], P(2, 0, 0));
  points.clear();
  GetNonNullPoints<char, 3>(chars, geometry, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], P(1, 0, 0));
  points.clear();
  GetNonNullPoints<unsigned char, 3>(ubytes, geometry, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], P(0, 0, 0));
  points.clear();
  // Points come in walking order, x ascending.
  GetNonNullPoints<float, 3>(floats, geometry, points);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], P(2, 0, 0));
  EXPECT_EQ(points[1], P(3, 0, 0));
}

TEST(VoxelHelpers, UniqueIndexesSkipKnownOnes)
{
  auto image = MakeImage<float>(4, 3, 2);
  Set(image.GetPointer(), 1, 0, 0, 2.0f);
  Set(image.GetPointer(), 2, 1, 1, 3.0f);
  QSet<unsigned int> all;
  GetNonNullIndexes<float, 3>(image, all);
  ASSERT_EQ(all.size(), 2);

  QSet<unsigned int> output{42};
  QSet<unsigned int> known = all;
  // Every non-null index is already known, so nothing is added; the known set is left unchanged
  // and the output keeps its 42.
  GetUniqueNonNullIndexes<float, 3>(image, known, output);
  EXPECT_EQ(output, QSet<unsigned int>{42});
  EXPECT_EQ(known, all);

  QSet<unsigned int> partlyKnown{1};
  GetUniqueNonNullIndexes<float, 3>(image, partlyKnown, output);
  // Voxel (1,0,0) has index 1, which is known and skipped; (2,1,1) has index 2 + 4·1 + 12·1 = 18
  // and is added.
  EXPECT_EQ(output, (QSet<unsigned int>{42, 2 + 4 * 1 + 12 * 1}));
  EXPECT_EQ(partlyKnown, QSet<unsigned int>{1});
}

TEST(VoxelHelpers, RequestedRegionLimitsTheWalk)
{
  auto image = MakeImage<float>(4, 4, 4, 1.0f);
  itk::ImageRegion<3> region;
  region.SetIndex({{1, 2, 3}});
  region.SetSize({{2, 1, 1}});
  // All voxels are 1, yet only the requested 2×1×1 block at (1,2,3) is walked. Its indexes still
  // use the full 4×4 size: 1 + 8 + 48 = 57 and 58.
  image->SetRequestedRegion(region);
  QSet<unsigned int> indexes;
  GetNonNullIndexes<float, 3>(image, indexes);
  EXPECT_EQ(indexes, (QSet<unsigned int>{1 + 4 * 2 + 16 * 3, 2 + 4 * 2 + 16 * 3}));
}

TEST(VoxelHelpers, PointsAreMappedThroughGeometryInWalkingOrder)
{
  auto image = MakeImage<int>(3, 2, 2);
  Set(image.GetPointer(), 1, 0, 0, 5);
  Set(image.GetPointer(), 0, 1, 1, 1);
  Set(image.GetPointer(), 2, 0, 1, 9);
  auto geometry = AxisAlignedGeometry(2.0, P(10, 0, 0));
  std::vector<mitk::Point3D> points{P(-1, -1, -1)};
  // Walking runs x fastest, then y, then z: (1,0,0), (2,0,1), (0,1,1). With origin (10,0,0) and
  // spacing 2 these map to (12,0,0), (14,0,2) and (10,2,2), after the point already in the vector.
  GetNonNullPoints<int, 3>(image, geometry, points);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0], P(-1, -1, -1));
  EXPECT_EQ(points[1], P(12, 0, 0));
  EXPECT_EQ(points[2], P(14, 0, 2));
  EXPECT_EQ(points[3], P(10, 2, 2));
}

namespace
{
  // Calls GetNonNullPoints once per listed pixel type, in order. Each call uses a 2×1×1 image
  // whose voxel 1 holds 3, so each type appends one point for index (1,0,0).
  template <typename... T>
  void PointsOf(mitk::BaseGeometry* geometry, std::vector<mitk::Point3D>& points)
  {
    auto one = [&](auto tag) {
      using Pixel = decltype(tag);
      auto image = MakeImage<Pixel>(2, 1, 1);
      Set(image.GetPointer(), 1, 0, 0, static_cast<Pixel>(3));
      GetNonNullPoints<Pixel, 3>(image, geometry, points);
    };
    (one(T{}), ...);
  }
}

TEST(VoxelHelpers, EveryPointInstanceWorks)
{
  auto geometry = AxisAlignedGeometry(1.0, P(0, 0, 0));
  std::vector<mitk::Point3D> points;
  PointsOf<int, unsigned int, short, unsigned short, char, unsigned char, double, float>(geometry, points);
  ASSERT_EQ(points.size(), 8u);
  for (const auto& p : points)
    EXPECT_EQ(p, P(1, 0, 0));
}

TEST(VoxelHelpers, NullInputsChangeNothing)
{
  QSet<unsigned int> indexes{1};
  QSet<unsigned int> known;
  std::vector<mitk::Point3D> points;
  GetNonNullIndexes<float, 3>(nullptr, indexes);
  GetUniqueNonNullIndexes<float, 3>(nullptr, known, indexes);
  GetNonNullPoints<float, 3>(nullptr, nullptr, points);
  auto image = MakeImage<float>(2, 1, 1, 1.0f);
  GetNonNullPoints<float, 3>(image, nullptr, points);
  EXPECT_EQ(indexes, QSet<unsigned int>{1});
  EXPECT_TRUE(points.empty());
  // A null image gives an empty value set, and MitkImageFromItkImage given a null image returns
  // null.
  EXPECT_TRUE(IsActuallyIntegers<float>(nullptr).isEmpty());
  EXPECT_TRUE((MitkImageFromItkImage(itk::Image<float, 3>::Pointer(), mitk::Vector3D(1.0), P(0, 0, 0), true)).IsNull());
}

TEST(VoxelHelpers, IsActuallyIntegersReadsTheMiddleSliceOnly)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case
  {
    const char* name;
    std::vector<float> middle; // three voxels of the middle slice (z = 1 of 3)
    float elsewhere;           // value of every other slice
    QSet<short> expected;
  };
  // In these cases the set holds the distinct non-zero values of the middle slice. It is empty
  // when one of them is fractional, NaN, infinite or 3e9. Other slices never count: "integers"
  // ignores 2.5 and "zeros" ignores 4. 70000 shows up as 4464 = 70000 − 65536, wrapped to 16 bits.
  const Case cases[] = {
    {"fraction", {0, 3, 3.5f}, 0, {}},
    {"integers", {0, 3, 7}, 2.5f, {3, 7}},
    {"zeros", {0, 0, 0}, 4, {}},
    {"negative", {-2, 0, -2}, 0, {-2}},
    {"nan", {1, nan, 2}, 0, {}},
    {"narrowed", {70000, 0, 0}, 0, {4464}},
    {"beyond 32 bits", {3e9f, 1, 0}, 0, {}},
    {"infinity", {std::numeric_limits<float>::infinity(), 1, 0}, 0, {}},
  };
  for (const auto& c : cases)
  {
    auto image = MakeImage<float>(3, 1, 3, c.elsewhere);
    for (long x = 0; x < 3; ++x)
      Set(image.GetPointer(), x, 0, 1, c.middle[x]);
    EXPECT_EQ(IsActuallyIntegers<float>(image), c.expected) << c.name;
  }

  auto shorts = MakeImage<short>(3, 1, 2, 9);
  Set(shorts.GetPointer(), 0, 0, 1, -2);
  Set(shorts.GetPointer(), 1, 0, 1, 0);
  Set(shorts.GetPointer(), 2, 0, 1, 5);
  EXPECT_EQ(IsActuallyIntegers<short>(shorts), (QSet<short>{-2, 5})); // middle of 2 slices is slice 1

  // With one slice the middle slice is slice 0, so its 3s are read, consistent with the middle
  // being size / 2.
  auto flat = MakeImage<short>(2, 2, 1, 3);
  EXPECT_EQ(IsActuallyIntegers<short>(flat), QSet<short>{3});
}

TEST(VoxelHelpers, IsActuallyIntegersUsesMiddleOfShiftedRegion)
{
  // An image whose region does not start at 0 still reads its own middle slice.
  using ImageType = itk::Image<short, 3>;
  auto image = ImageType::New();
  ImageType::RegionType region;
  region.SetIndex({{0, 0, 10}});
  region.SetSize({{2, 1, 3}});
  image->SetRegions(region);
  image->Allocate();
  image->FillBuffer(1);
  image->SetPixel({{0, 0, 11}}, 6);
  // The middle slice is the region start 10 plus 3 / 2 = 11, where (0,0,11) holds 6 and (1,0,11)
  // keeps the fill 1.
  EXPECT_EQ(IsActuallyIntegers<short>(image), (QSet<short>{1, 6}));
}

TEST(VoxelHelpers, MitkImageFromItkImageSetsSpacingAndOrigin)
{
  auto image = MakeImage<float>(3, 2, 2);
  Set(image.GetPointer(), 2, 1, 1, 4.5f);
  mitk::Vector3D spacing;
  spacing[0] = 0.5;
  spacing[1] = 2;
  spacing[2] = 3;
  // The copying and the non-copying path must both give a 3-D image with the given spacing, origin
  // and voxel values.
  for (bool copy : {true, false})
  {
    auto result = MitkImageFromItkImage(image, spacing, P(1, 2, 3), copy);
    ASSERT_TRUE(result.IsNotNull());
    EXPECT_EQ(result->GetDimension(), 3u);
    EXPECT_EQ(result->GetDimension(0), 3u);
    EXPECT_EQ(result->GetGeometry(0)->GetSpacing(), spacing);
    EXPECT_EQ(result->GetGeometry(0)->GetOrigin(), P(1, 2, 3));
    const auto* voxels = static_cast<const float*>(result->GetData());
    // Voxel (2,1,1) of a 3×2×2 image sits at buffer offset 2 + 3·1 + 6·1 = 11.
    EXPECT_FLOAT_EQ(voxels[2 + 3 * 1 + 6 * 1], 4.5f) << "copy " << copy;
  }
}
