/*
 * Unit tests for the peak table Maxima and the scalar TrackingMask. Each test feeds a small image
 * built by MakeImage and checks one behaviour: the flat per-voxel table that SetImage builds, how
 * invalid peaks are marked, world-to-offset rounding, random and closest-peak direction choice,
 * the cached line bundle, and how both types follow later geometry changes. Buffers are
 * component-major: the voxel index runs fastest and each component fills its own block. A SetImage
 * that throws is expected to leave the type empty rather than keep its old table.
 */
#include "OrvekFiberGlyph.h"
#include "OrvekFiberTestVolumes.h"

#include <mitkImageAccessByItk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <limits>

namespace
{
  using Orvek::Fiber::InvalidOffset;
  using Orvek::Fiber::Maxima;
  using Orvek::Fiber::TrackingMask;
  using OrvekFiberTest::MakeImage;
  using OrvekFiberTest::P;
  using OrvekFiberTest::V;

  const float NaN = std::numeric_limits<float>::quiet_NaN();

  // 2 x 1 x 1 voxels, two peaks each; peaks given per voxel as (x, y, z) triplets.
  mitk::Image::Pointer TwoVoxelPeaks(const std::vector<std::array<float, 6>>& voxels)
  {
    // Two voxels times six components; buffer[v + 2*c] puts component c of voxel v in block c, so
    // voxel 1's second-peak y lands at 1 + 2*4 = 9.
    std::vector<float> buffer(12);
    for (std::size_t v = 0; v < 2; ++v)
      for (std::size_t c = 0; c < 6; ++c)
        buffer[v + 2 * c] = voxels[v][c];
    return MakeImage<float>({2, 1, 1, 6}, buffer);
  }

  void ExpectVector(const mitk::Vector3D& actual, const mitk::Vector3D& expected)
  {
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(actual[i], expected[i], 1e-6) << "component " << i;
  }
}

TEST(OrvekFiberMaxima, TableLayoutHasContiguousSlotsPerVoxel)
{
  Maxima maxima;
  maxima.SetImage(TwoVoxelPeaks({{1, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 1, 0}}));
  // Six components give two slots per voxel, so the table holds 2 x 2 entries and voxel 1 starts
  // at offset 1 * 2 = 2.
  ASSERT_EQ(maxima.m_NumberOfPeaks, 2u);
  ASSERT_EQ(maxima.m_Data.size(), 4u);
  EXPECT_EQ(maxima.GetOffset(P(1, 0, 0)), 2u);
  // Entry 3 is voxel (1, 0, 0) slot 1 (length sqrt 2 is the longest, so kept as is).
  ExpectVector(maxima.m_Data[3], V(1, 1, 0));
}

TEST(OrvekFiberMaxima, TripletValidity)
{
  struct Case { std::array<float, 3> triplet; bool valid; };
  // A triplet of three 0.003 components is rejected while raising one to 0.005 passes; any NaN or
  // infinite component rejects the slot; a negative direction is still a peak.
  const Case cases[] = {
    {{0.003f, 0.003f, 0.003f}, false},
    {{0.005f, 0.003f, 0.003f}, true},
    {{NaN, 1, 1}, false},
    {{1, NaN, 0}, false},
    {{1, std::numeric_limits<float>::infinity(), 0}, false},
    {{-1, 0, 0}, true},
  };
  for (const Case& c : cases)
  {
    Maxima maxima;
    maxima.SetImage(MakeImage<float>({1, 1, 1, 3}, {c.triplet[0], c.triplet[1], c.triplet[2]}));
    EXPECT_EQ(maxima.ValidOffset(0), c.valid) << c.triplet[0] << " " << c.triplet[1] << " " << c.triplet[2];
    if (!c.valid)
    {
      // A rejected slot is stored with infinite components, checked here in x and z.
      EXPECT_TRUE(std::isinf(maxima.m_Data[0][0]) && std::isinf(maxima.m_Data[0][2]));
    }
  }
}

TEST(OrvekFiberMaxima, PeaksScaledByLengthOverLongest)
{
  Maxima maxima;
  maxima.SetImage(TwoVoxelPeaks({{1, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}}));
  // The longest peak in the image has length 2, so each peak is scaled by its own length over 2:
  // length 1 becomes 0.5 and length 2 stays 2.
  EXPECT_NEAR(maxima.m_Data[0].GetNorm(), 0.5, 1e-12);
  EXPECT_NEAR(maxima.m_Data[2].GetNorm(), 2.0, 1e-12);
  // Offsets 1 and 3 are the zero second slots; offset 4 is past the four-entry table.
  EXPECT_FALSE(maxima.ValidOffset(1));
  EXPECT_FALSE(maxima.ValidOffset(4));
}

TEST(OrvekFiberMaxima, GetOffsetRoundsHalfUpAndRejectsOutside)
{
  Maxima maxima;
  EXPECT_EQ(maxima.GetOffset(P(0, 0, 0)), InvalidOffset);
  maxima.SetImage(TwoVoxelPeaks({{1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}));
  struct Case { double x; std::size_t offset; };
  // Voxel centres sit at integer x, and rounding is half up: -0.5 lands in voxel 0 but -0.51
  // rounds to -1, and 1.5 rounds to the nonexistent voxel 2. Voxel 1 starts at offset 2 because
  // there are two slots.
  const Case cases[] = {{-0.5, 0}, {-0.51, InvalidOffset}, {0.49, 0}, {0.5, 2}, {1.49, 2}, {1.5, InvalidOffset}};
  for (const Case& c : cases)
    EXPECT_EQ(maxima.GetOffset(P(c.x, 0, 0)), c.offset) << c.x;
  // The image is one voxel deep in y, so 0.6 rounds to row 1, which is outside.
  EXPECT_EQ(maxima.GetOffset(P(0, 0.6, 0)), InvalidOffset);
}

TEST(OrvekFiberMaxima, PickDirectionStopsAtFirstInvalidSlot)
{
  Maxima maxima;
  // Slot 0 holds (0,0,1) and slot 1 is zero and invalid, so every draw must return slot 0.
  maxima.SetImage(MakeImage<float>({1, 1, 1, 6}, {0, 0, 1, 0, 0, 0}));
  for (int i = 0; i < 50; ++i)
    ExpectVector(maxima.PickDirection(0), maxima.m_Data[0]);

  // A single slot per voxel never draws the next voxel's peak.
  Maxima single;
  // Three components give one slot per voxel; voxel 1 is zero, so a draw that read past offset 0
  // would return it.
  single.SetImage(MakeImage<float>({2, 1, 1, 3}, {1, 0, 0, 0, 0, 0}));
  ASSERT_EQ(single.m_NumberOfPeaks, 1u);
  for (int i = 0; i < 50; ++i)
    ExpectVector(single.PickDirection(0), single.m_Data[0]);
  // The incoming direction is perpendicular to the peak, so with a zero dot product the peak keeps
  // its own sign.
  ExpectVector(single.AdvecIntegrate(V(0, 1, 0), 0, 1.0, 0.5), V(1, 0, 0));
}

TEST(OrvekFiberMaxima, PickDirectionDrawsEachPeakByLength)
{
  Maxima maxima;
  maxima.SetImage(MakeImage<float>({1, 1, 1, 6}, {1, 0, 0, 0, 1, 0}));
  int first = 0;
  const int draws = 2000;
  for (int i = 0; i < draws; ++i)
    first += maxima.PickDirection(0)[0] > 0.5 ? 1 : 0;
  // Each of two equal-length peaks should come up about half the time; 150 of 2000 is about 6.7
  // standard deviations of sqrt(2000 * 0.25) ≈ 22.4.
  EXPECT_GT(first, draws / 2 - 150);
  EXPECT_LT(first, draws / 2 + 150);
}

TEST(OrvekFiberMaxima, AdvecIntegrateBlendsClosestPeak)
{
  Maxima maxima;
  maxima.SetImage(MakeImage<float>({1, 1, 1, 6}, {1, 0, 0, 0, 1, 0}));
  const double p0 = 0.0, p02 = 0.2, p1 = 1.0;
  // Mask value 1: the closest peak turned to the incoming side.
  ExpectVector(maxima.AdvecIntegrate(V(-0.9, 0.1, 0), 0, 1.0, p02), V(-1, 0, 0));
  ExpectVector(maxima.AdvecIntegrate(V(0.1, 0.9, 0), 0, 1.0, p02), V(0, 1, 0));
  // Mask value 0 and puncture 0: the incoming direction.
  ExpectVector(maxima.AdvecIntegrate(V(0.6, 0.8, 0), 0, 0.0, p0), V(0.6, 0.8, 0));
  // Mask 0, puncture 1: the peak alone.
  ExpectVector(maxima.AdvecIntegrate(V(0.8, 0.6, 0), 0, 0.0, p1), V(1, 0, 0));
  // Exactly parallel incoming direction (cosine may round above 1) still chooses the peak.
  const mitk::Vector3D diag = V(1, 1, 0) / std::sqrt(2.0);
  Maxima oblique;
  oblique.SetImage(MakeImage<float>({1, 1, 1, 3}, {1, 1, 0}));
  // The dot product of diag with the normalised peak can round above 1, where acos would give NaN;
  // the peak must still be chosen.
  ExpectVector(oblique.AdvecIntegrate(diag, 0, 1.0, p02), diag);
}

namespace
{
  // The peak choice as an angle comparison: acos per candidate, best angle in single precision.
  mitk::Vector3D ChooseByAngle(const Maxima& maxima, const mitk::Vector3D& v, std::size_t offset)
  {
    // The start value of 360 degrees is above any acos result, which is at most 180, so the first
    // valid slot always becomes the best.
    mitk::Vector3D best(0.0);
    float bestAngle = 360.0f;
    // At most three slots are examined, and the scan ends at the first invalid slot.
    for (unsigned int i = 0; i < std::min(3u, maxima.m_NumberOfPeaks); ++i)
    {
      mitk::Vector3D u = maxima.m_Data[offset + i];
      if (!maxima.ValidOffset(offset + i))
        break;
      const double n = u.GetNorm();
      // Vectors shorter than double machine epsilon are left unnormalised, so there is no division
      // by a zero norm.
      if (n >= 2.220446049250313e-16)
        u /= n;
      // Flipping onto the incoming side keeps the angle at or below 90 degrees.
      if (v * u < 0)
        u = -u;
      // The clamp keeps acos defined when rounding pushes the dot product just past ±1.
      const double angle = std::acos(std::clamp(double(v * u), -1.0, 1.0)) * 180.0 / 3.141592653589793;
      if (angle < bestAngle)
      {
        // The best angle is kept only in single precision and the comparison is strict, so a later
        // slot wins only if its angle is below the rounded earlier one.
        bestAngle = float(angle);
        best = u;
      }
    }
    return best;
  }
}

TEST(OrvekFiberMaxima, AdvecIntegrateChoosesAsTheAngleComparisonDoesEvenForNearTies)
{
  // Voxels of three peaks: random ones, and pairs mirrored about the incoming direction with
  // differences down to the rounding of the angle.
  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  constexpr unsigned int N = 4000;
  std::vector<float> buffer(std::size_t(N) * 9);
  std::vector<mitk::Vector3D> incoming(N);
  for (unsigned int v = 0; v < N; ++v)
  {
    mitk::Vector3D in = V(normal(random), normal(random), normal(random));
    in.Normalize();
    incoming[v] = in;
    mitk::Vector3D peaks[3];
    for (auto& peak : peaks)
      peak = V(normal(random), normal(random), normal(random));
    if (v % 2 == 1)
    {
      // Second peak: the first mirrored about the incoming line, nudged by 10^-k.
      const mitk::Vector3D along = in * (peaks[0] * in);
      // The projection along, doubled, minus peaks[0] reflects that peak about the incoming line,
      // so both slots make the same angle with in until the nudge.
      peaks[1] = along * 2.0 - peaks[0];
      // v % 11 gives nudges from 10^-3 down to 10^-13 on component v % 3, probing ties at ever
      // finer resolution.
      const double nudge = std::pow(10.0, -double(3 + v % 11));
      peaks[1][v % 3] += nudge;
    }
    for (unsigned int s = 0; s < 3; ++s)
      for (unsigned int c = 0; c < 3; ++c)
        buffer[v + std::size_t(N) * (3 * s + c)] = float(peaks[s][c]);
  }
  Maxima maxima;
  maxima.SetImage(MakeImage<float>({N, 1, 1, 9}, buffer));
  for (unsigned int v = 0; v < N; ++v)
  {
    const std::size_t offset = std::size_t(3) * v;
    const mitk::Vector3D expected = ChooseByAngle(maxima, incoming[v], offset);
    // Mask value 1: the result is the chosen peak (renormalised).
    const mitk::Vector3D chosen = maxima.AdvecIntegrate(incoming[v], offset, 1.0, 0.2);
    for (int c = 0; c < 3; ++c)
      ASSERT_NEAR(chosen[c], expected[c], 1e-12) << "voxel " << v;
  }
}

TEST(OrvekFiberMaxima, AdvecIntegrateWithoutPeak)
{
  Maxima maxima;
  maxima.SetImage(MakeImage<float>({1, 1, 1, 3}, {0, 0, 0}));
  const double p02 = 0.2, p1 = 1.0;
  // With mask 0 and puncture 0.2 the incoming direction comes back unchanged; mask 1 or puncture 1
  // gives the zero vector.
  ExpectVector(maxima.AdvecIntegrate(V(0, 0, 1), 0, 0.0, p02), V(0, 0, 1));
  ExpectVector(maxima.AdvecIntegrate(V(0, 0, 1), 0, 1.0, p02), V(0, 0, 0));
  ExpectVector(maxima.AdvecIntegrate(V(0, 0, 1), 0, 0.0, p1), V(0, 0, 0));
}

TEST(OrvekFiberMaxima, ToFiberBundleLinesScaleWithSpacingAndAreCached)
{
  Maxima maxima;
  auto empty = maxima.ToFiberBundle();
  ASSERT_TRUE(empty.IsNotNull());
  EXPECT_EQ(empty->GetNumberOfPoints(), 0u);

  Maxima lines;
  // In component-major order voxel 0 gets (1,0,0) and voxel 1 gets (0,1,0), with spacing (1,2,3).
  lines.SetImage(MakeImage<float>({2, 1, 1, 3}, {1, 0, 0, 1, 0, 0}, V(1, 2, 3)));
  auto bundle = lines.ToFiberBundle();
  // A second call with no change returns the cached bundle.
  EXPECT_EQ(lines.ToFiberBundle().GetPointer(), bundle.GetPointer());
  auto points = bundle->GetFiberPolyData()->GetPoints();
  ASSERT_EQ(points->GetNumberOfPoints(), 4);
  // Each line is centred on its voxel and reaches 0.495 of the spacing along its peak: voxel 0
  // spans x ±0.495 at spacing 1, and voxel 1 at x = 1 spans y ±0.99 at spacing 2.
  const double expected[4][3] = {{-0.495, 0, 0}, {0.495, 0, 0}, {1, -0.99, 0}, {1, 0.99, 0}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(points->GetPoint(i)[c], expected[i][c], 1e-6) << i << " " << c;

  lines.SetImage(nullptr);
  // Setting any image, null included, drops the cached bundle.
  EXPECT_NE(lines.ToFiberBundle().GetPointer(), bundle.GetPointer());
}

TEST(OrvekFiberMaxima, FailedReadLeavesEmptyTable)
{
  Maxima maxima;
  maxima.SetImage(MakeImage<float>({1, 1, 1, 3}, {1, 0, 0}));
  // A three-dimensional image cannot be read as peaks, and the throw must still clear the table
  // loaded before.
  EXPECT_THROW(maxima.SetImage(MakeImage<float>({2, 1, 1}, {1, 1})), mitk::AccessByItkException);
  EXPECT_TRUE(maxima.m_Data.empty());
  EXPECT_FALSE(maxima.ValidOffset(0));
  // GetOffset on the empty table gives an offset that ValidOffset rejects.
  EXPECT_FALSE(maxima.ValidOffset(maxima.GetOffset(P(0, 0, 0))));
  // The peaks mapper asks for lines of such an entry: none.
  ASSERT_TRUE(maxima.ToFiberBundle().IsNotNull());
  EXPECT_EQ(maxima.ToFiberBundle()->GetNumberOfPoints(), 0u);

  float threshold = 0;
  TrackingMask mask(threshold);
  mask.SetImage(MakeImage<float>({1, 1, 1}, {1}));
  EXPECT_THROW(mask.SetImage(MakeImage<float>({1, 1}, {1})), mitk::AccessByItkException);
  EXPECT_FALSE(mask.WithinMapThreshold(0));
}

TEST(OrvekFiberTrackingMask, ThresholdIsStrictAndFollowsTheVariable)
{
  float threshold = 0.5f;
  // The mask holds the threshold variable itself, so changing threshold later changes results
  // without a new SetImage.
  TrackingMask mask(threshold);
  EXPECT_FALSE(mask.WithinMapThreshold(0));
  mask.SetImage(MakeImage<float>({3, 1, 1}, {0.25f, 0.5f, 0.75f}));
  EXPECT_FALSE(mask.WithinMapThreshold(mask.GetOffset(P(0, 0, 0))));
  // The comparison is strict: 0.5 is not within a threshold of 0.5.
  EXPECT_FALSE(mask.WithinMapThreshold(1));
  EXPECT_TRUE(mask.WithinMapThreshold(2));
  // Offset 3 is past the three-voxel mask and reads as outside.
  EXPECT_FALSE(mask.WithinMapThreshold(3));
  threshold = 0.1f;
  EXPECT_TRUE(mask.WithinMapThreshold(0));
}

TEST(OrvekFiberTrackingMask, NonFloatImagesAreRescaledAndTimeStepZeroUsed)
{
  float threshold = 0.4f;
  TrackingMask mask(threshold);
  mask.SetImage(MakeImage<unsigned char>({3, 1, 1}, {10, 20, 30}));
  ASSERT_EQ(mask.m_Data.size(), 3u);
  // Non-float values are mapped from their range onto [0,1]: (20 - 10) / (30 - 10) = 0.5.
  EXPECT_FLOAT_EQ(mask.m_Data[0], 0.0f);
  EXPECT_FLOAT_EQ(mask.m_Data[1], 0.5f);
  EXPECT_FLOAT_EQ(mask.m_Data[2], 1.0f);

  // A float image with two time steps: only step 0 (0.2, 0.9) is read, and float values are not
  // rescaled, since 0.9 stays 0.9.
  mask.SetImage(MakeImage<float>({2, 1, 1, 2}, {0.2f, 0.9f, 5, 5}));
  ASSERT_EQ(mask.m_Data.size(), 2u);
  EXPECT_FLOAT_EQ(mask.m_Data[1], 0.9f);
}

// Look-ups follow the image's geometry as it is now: moved, re-spaced or replaced after the image
// was set, seen at the next refresh (every Read does one).
TEST(OrvekFiberGlyph, LookUpsFollowGeometryChangesOfTheImage)
{
  struct Case
  {
    const char* change;
    void (*apply)(mitk::Image&);
    mitk::Point3D probe;  // a world point
    std::size_t voxel;    // its voxel after the change
  };
  // Each probe's voxel differs before and after the change. Moving the origin to 2 puts voxel 0 at
  // x = 2, spacing 3 puts voxel 1 at x = 3, and a replaced geometry with origin -3 puts x = -2 in
  // voxel 1.
  const Case cases[] = {
    {"moved", [](mitk::Image& image) { image.GetGeometry(0)->SetOrigin(P(2, 0, 0)); }, P(2, 0, 0), 0},
    {"re-spaced", [](mitk::Image& image) { image.GetGeometry(0)->SetSpacing(V(3, 1, 1)); }, P(3, 0, 0), 1},
    {"replaced",
     [](mitk::Image& image) {
       // The geometry object itself is replaced, not edited, so lookups must follow the new
       // object.
       auto geometry = image.GetGeometry(0)->Clone();
       geometry->SetOrigin(P(-3, 0, 0));
       image.SetGeometry(geometry);
     },
     P(-2, 0, 0), 1},
  };
  for (const Case& c : cases)
  {
    auto peaks = MakeImage<float>({4, 1, 1, 3}, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    auto volume = MakeImage<float>({4, 1, 1}, {1, 1, 1, 1});
    Maxima maxima;
    maxima.SetImage(peaks);
    float threshold = 0;
    TrackingMask mask(threshold);
    mask.SetImage(volume);
    // The change comes after both images were set, so the lookups built at SetImage are stale
    // until refreshed.
    c.apply(*peaks);
    c.apply(*volume);

    maxima.RefreshWorldToVoxel();
    EXPECT_EQ(maxima.GetVoxelIndex(c.probe), c.voxel) << c.change;
    mask.Read();
    EXPECT_EQ(mask.GetVoxelIndex(c.probe), c.voxel) << c.change;
    EXPECT_TRUE(maxima.HasSameGrid(mask)) << c.change;
    // Unchanged since: the next refresh keeps the map.
    maxima.RefreshWorldToVoxel();
    EXPECT_EQ(maxima.GetVoxelIndex(c.probe), c.voxel) << c.change;
    // Peak lines are drawn where the voxels are now.
    maxima.SetImage(peaks);
    // The centre in x of the redrawn lines must match the image's current geometry centre.
    EXPECT_NEAR(maxima.ToFiberBundle()->GetFiberPolyData()->GetCenter()[0], peaks->GetGeometry(0)->GetCenter()[0], 1e-6)
      << c.change;
  }
}
