/*
 * Google Test checks for the fiber bundle class and its filtered subclass: building from null or
 * from polydata, length statistics, mirroring, tolerant equality, replacing the polydata, deep
 * copies, the coloring modes, opacity, and linear and spline resampling. Each test writes fibers
 * as point lists, turns them into polydata with the TestFibers helpers (Make, Line, Read), and
 * wraps that polydata in a bundle. It then calls one operation and checks the result through
 * read-back points, per-point colour tuples (ColorAt), the 2D and 3D update stamps, and log lines
 * caught by ScopedLogCapture. Two tests call the lower-level curvature routine directly, with
 * their own byte buffers. The only state shared between tests is the progress bar singleton, which
 * the memory test resets before it checks it.
 */
#include "TestFibers.h"

#include "FiberCurvature.h"
#include "FiberKernels.h"
#include "ValueColorTable.h"

#include <mitkFiberBundle.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkException.h>
#include <mitkLogMacros.h>
#include <mitkProgressBar.h>

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkLookupTable.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using namespace TestFibers;

namespace
{
  // Matches on a substring, so a check passes when any captured line contains the text, whatever
  // prefix the logger adds.
  bool Logged(const mitk::ScopedLogCapture& capture, const std::string& text)
  {
    for (const auto& line : capture.Lines())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }

  // Copies the four bytes of point id's colour tuple into ints, so that gtest prints failed
  // comparisons as numbers rather than characters; the fixed buffer holds only the four components
  // the bundle's colour array carries.
  std::array<int, 4> ColorAt(mitk::FiberBundle* b, vtkIdType id)
  {
    unsigned char c[4];
    b->GetFiberColors()->GetTypedTuple(id, c);
    return {c[0], c[1], c[2], c[3]};
  }
} // namespace

TEST(FiberBundle, EmptyBundleFromNull)
{
  auto bundle = mitk::FiberBundle::New(nullptr);
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
  EXPECT_EQ(bundle->GetMinFiberLength(), 0.f);
  EXPECT_EQ(bundle->GetMaxFiberLength(), 0.f);
  EXPECT_EQ(bundle->GetMeanFiberLength(), 0.f);
  EXPECT_EQ(bundle->GetMedianFiberLength(), 0.f);
  EXPECT_EQ(bundle->GetLengthStDev(), 0.f);
  ASSERT_NE(bundle->GetFiberColors(), nullptr);
  EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfComponents(), 4);
  EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfTuples(), 0);
  EXPECT_STREQ(bundle->GetFiberColors()->GetName(), "FIBER_COLORS");
  // An empty bundle still has a geometry, and its bounds are 0 to 1 on every axis rather than an
  // inverted or zero box.
  const auto bounds = bundle->GetGeometry()->GetBounds();
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(bounds[2 * i], 0.0);
    EXPECT_EQ(bounds[2 * i + 1], 1.0);
  }
  // A freshly built empty bundle has never been drawn: its stamps stay untouched.
  EXPECT_EQ(static_cast<unsigned long>(bundle->GetUpdateTime2D()), 0ul);
  EXPECT_EQ(static_cast<unsigned long>(bundle->GetUpdateTime3D()), 0ul);
  EXPECT_STREQ(bundle->GetNameOfClass(), "FiberBundle");
}

TEST(FiberBundle, BundleThatBecomesEmptyRenewsItsStamps)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  // The stamp is read after construction, so the greater stamps below can only come from the
  // replacement with update set, even though the result is empty.
  const unsigned long before = bundle->GetUpdateTime2D();
  bundle->SetFiberPolyData(Make({}), true);
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
  EXPECT_GT(static_cast<unsigned long>(bundle->GetUpdateTime2D()), before);
  EXPECT_GT(static_cast<unsigned long>(bundle->GetUpdateTime3D()), before);
}

// One case per row: lengths gives one fiber per entry, and the floats are the expected minimum,
// maximum, mean, median and standard deviation.
struct StatsCase
{
  std::vector<double> lengths;
  float min, max, mean, median, stdev;
};

class FiberBundleStats : public ::testing::TestWithParam<StatsCase>
{
};

TEST_P(FiberBundleStats, LengthStatistics)
{
  const StatsCase& c = GetParam();
  std::vector<Fiber> fibers;
  for (size_t i = 0; i < c.lengths.size(); ++i)
    fibers.push_back({{0, double(i), 0}, {c.lengths[i], double(i), 0}});
  auto bundle = mitk::FiberBundle::New(Make(fibers));
  EXPECT_EQ(bundle->GetNumFibers(), c.lengths.size());
  EXPECT_FLOAT_EQ(bundle->GetMinFiberLength(), c.min);
  EXPECT_FLOAT_EQ(bundle->GetMaxFiberLength(), c.max);
  EXPECT_FLOAT_EQ(bundle->GetMeanFiberLength(), c.mean);
  EXPECT_FLOAT_EQ(bundle->GetMedianFiberLength(), c.median);
  EXPECT_FLOAT_EQ(bundle->GetLengthStDev(), c.stdev);
  for (size_t i = 0; i < c.lengths.size(); ++i)
    EXPECT_FLOAT_EQ(bundle->GetFiberLength(static_cast<int>(i)), static_cast<float>(c.lengths[i]));
}

// Worked cases: {1, 3} has mean 2, median 3 (the upper of the two middle values) and deviation
// sqrt(((2-1)^2 + (2-3)^2) / (2-1)) = sqrt(2), so the divisor is n-1. {5} has deviation 0. {4, 1,
// 2} sorts to 1, 2, 4, giving median 2 and mean 7/3.
INSTANTIATE_TEST_SUITE_P(Cases, FiberBundleStats,
                         ::testing::Values(StatsCase{{1, 3}, 1, 3, 2, 3, std::sqrt(2.f)},
                                           StatsCase{{5}, 5, 5, 5, 5, 0},
                                           StatsCase{{4, 1, 2}, 1, 4, 7.f / 3, 2, std::sqrt(((7.f / 3 - 1) * (7.f / 3 - 1) + (7.f / 3 - 2) * (7.f / 3 - 2) + (7.f / 3 - 4) * (7.f / 3 - 4)) / 2)}));

TEST(FiberBundle, DegenerateFibersHaveZeroLengthSegments)
{
  // The first fiber is a single point, with length 0. The second repeats (0,0,0), so its segments
  // are 0 and 5 (a 3-4-5 triangle). The point count is 1 + 3 = 4.
  auto bundle = mitk::FiberBundle::New(Make({{{1, 2, 3}}, {{0, 0, 0}, {0, 0, 0}, {0, 3, 4}}}));
  EXPECT_FLOAT_EQ(bundle->GetFiberLength(0), 0.f);
  EXPECT_FLOAT_EQ(bundle->GetFiberLength(1), 5.f);
  EXPECT_EQ(bundle->GetNumberOfPoints(), 4u);
}

TEST(FiberBundle, MatchingColorArraySurvivesStatisticsPass)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  bundle->SetFiberColors(10, 20, 30, 40);
  // The colour array already has one tuple per point, so the statistics pass keeps it and the
  // uniform colour survives at the last point.
  bundle->UpdateFiberGeometry();
  EXPECT_EQ(ColorAt(bundle, 2), (std::array<int, 4>{10, 20, 30, 40}));
}

TEST(FiberBundle, MirrorAlongAxis)
{
  // Line(start, step, n) places point j at start + j*step, so this fiber runs from (1,2,3) to
  // (4,5,3).
  auto bundle = mitk::FiberBundle::New(Make({Line({1, 2, 3}, {1, 1, 0}, 4)}));
  const float length = bundle->GetFiberLength(0);
  {
    mitk::ScopedLogCapture capture;
    // Axis 3 is outside 0..2; the bundle must leave the points unchanged and log nothing about
    // mirroring.
    bundle->MirrorFibers(3);
    EXPECT_FALSE(Logged(capture, "Mirroring fibers"));
  }
  EXPECT_EQ(Read(bundle->GetFiberPolyData())[0][0], (Point{1, 2, 3}));
  // Axis 0 negates x only: (1,2,3) becomes (-1,2,3) and (4,5,3) becomes (-4,5,3). Segment lengths,
  // and so the fiber length, are unchanged.
  bundle->MirrorFibers(0);
  auto fibers = Read(bundle->GetFiberPolyData());
  EXPECT_EQ(fibers[0][0], (Point{-1, 2, 3}));
  EXPECT_EQ(fibers[0][3], (Point{-4, 5, 3}));
  EXPECT_FLOAT_EQ(bundle->GetFiberLength(0), length);
}

TEST(FiberBundle, EqualsWithTolerance)
{
  auto a = mitk::FiberBundle::New(Make({{{0, 0, 0}, {1, 1, 1}}}));
  auto same = mitk::FiberBundle::New(Make({{{0, 0, 0}, {1.5, 1, 1}}}));
  auto other = mitk::FiberBundle::New(Make({{{0, 0, 0}, {1.5001, 1, 1}}}));
  // The x difference of exactly 0.5 counts as equal, while 0.5001 does not, so the tolerance bound
  // is inclusive.
  EXPECT_TRUE(a->Equals(same, 0.5));
  mitk::ScopedLogCapture capture;
  EXPECT_FALSE(a->Equals(other, 0.5));
  EXPECT_TRUE(Logged(capture, "Unequal points in fiber 0 at position 1!"));
  // The logged p1 is the point of the bundle Equals is called on, not that of the reference.
  EXPECT_TRUE(Logged(capture, "p1: 1, 1, 1"));
  EXPECT_FALSE(a->Equals(nullptr, 0.5));
  EXPECT_TRUE(Logged(capture, "Reference bundle is nullptr!"));
  // Two fibers against one fail on the count before any point is compared.
  auto two = mitk::FiberBundle::New(Make({{{0, 0, 0}}, {{0, 0, 0}}}));
  EXPECT_FALSE(a->Equals(two, 0.5));
  EXPECT_TRUE(Logged(capture, "Unequal number of fibers!"));
}

TEST(FiberBundle, SetFiberPolyDataCases)
{
  auto pd = Make({Line({0, 0, 0}, {1, 0, 0}, 3)});
  auto bundle = mitk::FiberBundle::New(pd);
  // Passing the held object itself keeps that object as the bundle's polydata.
  bundle->SetFiberPolyData(pd, true);
  EXPECT_EQ(bundle->GetFiberPolyData(), pd);
  EXPECT_EQ(bundle->GetNumFibers(), 1u);

  auto other = Make({Line({0, 0, 0}, {1, 0, 0}, 2), Line({0, 0, 0}, {0, 1, 0}, 2)});
  // A different object is copied into the held one, so the pointer stays pd and later edits to
  // other, as at the next step, do not reach the bundle.
  bundle->SetFiberPolyData(other, true);
  EXPECT_EQ(bundle->GetFiberPolyData(), pd); // contents copied into the held object
  EXPECT_EQ(bundle->GetNumFibers(), 2u);
  other->GetPoints()->SetPoint(0, 9, 9, 9);
  EXPECT_EQ(Read(bundle->GetFiberPolyData())[0][0], (Point{0, 0, 0}));

  // Null empties the held polydata in place: the same object remains, with no points array and no
  // cells.
  bundle->SetFiberPolyData(nullptr, true);
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
  EXPECT_EQ(bundle->GetFiberPolyData(), pd) << "emptied in place";
  EXPECT_EQ(bundle->GetFiberPolyData()->GetPoints(), nullptr);
  EXPECT_EQ(bundle->GetFiberPolyData()->GetNumberOfCells(), 0);
}

TEST(FiberBundle, DeepCopyOfFilteredBundleIsPlainWithSameColors)
{
  auto filtered = mitk::FilteredFiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  filtered->SetFiberColors(1, 2, 3, 4);
  // The copy is a plain FiberBundle, without the filtered subclass's reference geometry. It owns
  // its own polydata, yet equals the source at zero tolerance and carries its colours.
  auto copy = filtered->GetDeepCopy();
  EXPECT_STREQ(copy->GetNameOfClass(), "FiberBundle");
  EXPECT_EQ(copy->GetReferenceGeometry(), nullptr);
  EXPECT_NE(copy->GetFiberPolyData(), filtered->GetFiberPolyData());
  EXPECT_TRUE(copy->Equals(filtered, 0));
  EXPECT_EQ(ColorAt(copy, 1), (std::array<int, 4>{1, 2, 3, 4}));

  // Once the coloring is deleted, the copy falls back to orientation colours: pure red with full
  // alpha for a fiber along x.
  filtered->DeleteColoring();
  auto uncolored = filtered->GetDeepCopy();
  EXPECT_EQ(ColorAt(uncolored, 0), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(FiberBundle, PrintSelfListsStatistics)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  std::ostringstream os;
  bundle->Print(os);
  EXPECT_NE(os.str().find("Number of fibers: 1"), std::string::npos);
  EXPECT_NE(os.str().find("Number of points: 3"), std::string::npos);
  // Three points one apart along x span 0 to 2, hence an extent of 2mm.
  EXPECT_NE(os.str().find("Extent x: 2mm"), std::string::npos);
}

// Colorings

TEST(FiberBundleColoring, Orientation)
{
  // Point ids run fiber by fiber: 0-2 for the x line, 3-4 for the diagonal, and 5-7 for the fiber
  // that starts with a repeated point.
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3), Line({0, 0, 0}, {1, 1, 0}, 2),
                                             {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}}));
  for (vtkIdType id = 0; id < 3; ++id)
    EXPECT_EQ(ColorAt(bundle, id), (std::array<int, 4>{255, 0, 0, 255}));
  // The diagonal's unit direction is (0.707, 0.707, 0), and 0.707 * 255 = 180.3 truncates to 180
  // for both x and y.
  EXPECT_EQ(ColorAt(bundle, 3), (std::array<int, 4>{180, 180, 0, 255}));
  // Point 5's segment to the next point has zero length, so it has no direction: its colour is
  // black with alpha 255.
  EXPECT_EQ(ColorAt(bundle, 5), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST(FiberBundleColoring, UniformColorSaturates)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  const unsigned long before = bundle->GetUpdateTime2D();
  // Each channel is clamped to 0..255 and truncated: 300 becomes 255, -5 becomes 0, 128.9 becomes
  // 128.
  bundle->SetFiberColors(300, -5, 128.9f, 255);
  for (vtkIdType id = 0; id < 3; ++id)
    EXPECT_EQ(ColorAt(bundle, id), (std::array<int, 4>{255, 0, 128, 255}));
  EXPECT_GT(static_cast<unsigned long>(bundle->GetUpdateTime2D()), before);
}

TEST(FiberBundleColoring, RgbArrayLeavesAlphaZero)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 2)}));
  auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
  rgb->SetNumberOfComponents(3);
  rgb->InsertNextTuple3(1, 2, 3);
  rgb->InsertNextTuple3(4, 5, 6);
  // A three-component array is taken channel by channel, and the missing alpha is left 0.
  bundle->SetFiberColors(rgb);
  EXPECT_EQ(ColorAt(bundle, 1), (std::array<int, 4>{4, 5, 6, 0}));
}

TEST(FiberBundleColoring, ShortColorArrayGivesZeroForMissingPoints)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 3)}));
  auto one = vtkSmartPointer<vtkUnsignedCharArray>::New();
  one->SetNumberOfComponents(4);
  one->InsertNextTuple4(9, 9, 9, 9);
  // One tuple for three points: points 1 and 2 get all-zero tuples, alpha included.
  bundle->SetFiberColors(one);
  EXPECT_EQ(ColorAt(bundle, 0), (std::array<int, 4>{9, 9, 9, 9}));
  EXPECT_EQ(ColorAt(bundle, 2), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(FiberBundleColoring, LongerColorArrayKeepsExtraTuples)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 2)}));
  auto colors = bundle->GetFiberColors();
  // Inserting at index 5 grows the array to six tuples, past the two points of the fiber.
  colors->InsertTuple4(5, 7, 7, 7, 7);
  bundle->ColorFibersByOrientation();
  bundle->ColorFibersByCurvature(false);
  // Neither recoloring shrinks the array or touches the tuple beyond the points.
  EXPECT_EQ(colors->GetNumberOfTuples(), 6);
  EXPECT_EQ(ColorAt(bundle, 5), (std::array<int, 4>{7, 7, 7, 7}));
}

TEST(FiberBundleColoring, CurvatureOfStraightAndBentFibers)
{
  auto lut = vtkSmartPointer<vtkLookupTable>::New();
  lut->SetTableRange(0, 0.8);
  lut->Build();
  // Mirrors the bundle's mapping: a lookup table over 0..0.8, each channel scaled to 0..255 and
  // truncated, and alpha 255.
  auto expected = [&](double v) {
    double rgb[3];
    lut->GetColor(v, rgb);
    return std::array<int, 4>{int(rgb[0] * 255), int(rgb[1] * 255), int(rgb[2] * 255), 255};
  };
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 5), {{5, 5, 5}}}));
  bundle->ColorFibersByCurvature(false);
  // The test's expected values treat a straight fiber's curvature value as at or above 1.0, which
  // the table clamps to its top colour; a single-point fiber gets the same colour.
  EXPECT_EQ(ColorAt(bundle, 2), expected(1.0)); // straight: above the table range, top colour
  EXPECT_EQ(ColorAt(bundle, 5), expected(1.0)); // single point

  // A right angle: the corner point sees both legs.
  auto bent = mitk::FiberBundle::New(Make({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}}}));
  bent->ColorFibersByCurvature(false);
  // The corner point, id 2, gets a value below the top of the table.
  EXPECT_NE(ColorAt(bent, 2), expected(1.0));
  bent->ColorFibersByCurvature(true);
  // Normalised: the most bent point takes the bottom colour, the least bent the top one.
  bool bottom = false, top = false;
  for (vtkIdType id = 0; id < 5; ++id)
  {
    bottom = bottom || ColorAt(bent, id) == expected(0.0);
    top = top || ColorAt(bent, id) == expected(1.0);
  }
  EXPECT_TRUE(bottom);
  EXPECT_TRUE(top);
}

TEST(FiberBundleColoring, CurvatureNormalisedWithZeroRangeIsDefined)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 5)}));
  // Every point of a straight fiber has the same value, so the normalising range is zero; the
  // result must still be a defined colour with full alpha.
  bundle->ColorFibersByCurvature(true);
  const auto c = ColorAt(bundle, 1);
  EXPECT_EQ(c[3], 255);
}

namespace
{
  // Pairs of fibers through the same point: fiber p runs straight along x through (10p, 0, 0)
  // with 51 points, fiber pairs + p bends there with 9 points, in the y-z plane, by an angle that
  // depends on p. Every fiber has its own points.
  std::vector<Fiber> CrossingPairs(int pairs)
  {
    std::vector<Fiber> fibers;
    for (int p = 0; p < pairs; ++p)
      fibers.push_back(Line({10.0 * p - 50, 0, 0}, {2, 0, 0}, 51));
    for (int p = 0; p < pairs; ++p)
    {
      // Angles cycle through 20, 40, ..., 140 degrees as p % 7 runs 0..6.
      const double phi = (20.0 + 20.0 * (p % 7)) * M_PI / 180.0;
      Fiber f;
      // Points t = 0..4 climb along y from -4 to 0, so point 4 is (10p, 0, 0) and coincides with
      // point 25 of straight fiber p. The rest leave along (0, cos phi, sin phi).
      for (int t = 0; t < 9; ++t)
        f.push_back(t <= 4 ? Point{10.0 * p, t - 4.0, 0} : Point{10.0 * p, (t - 4) * std::cos(phi), (t - 4) * std::sin(phi)});
      fibers.push_back(f);
    }
    return fibers;
  }

  // The fibers of pd over new point ids: old id k becomes newOf[k] (two old ids of equal points
  // may become one).
  vtkSmartPointer<vtkPolyData> Renumbered(vtkPolyData* pd, const std::vector<vtkIdType>& newOf, vtkIdType numNew)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(numNew);
    // Zero-filling gives a defined coordinate to every new id that no old point maps to.
    points->GetData()->Fill(0.0);
    for (vtkIdType k = 0; k < static_cast<vtkIdType>(newOf.size()); ++k)
      points->SetPoint(newOf[static_cast<size_t>(k)], pd->GetPoint(k));
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // Cells keep their order and length; only their point ids are translated.
    auto it = vtk::TakeSmartPointer(pd->GetLines()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell())
    {
      vtkIdType n;
      const vtkIdType* ids;
      it->GetCurrentCell(n, ids);
      lines->InsertNextCell(n);
      for (vtkIdType j = 0; j < n; ++j)
        lines->InsertCellPoint(newOf[static_cast<size_t>(ids[j])]);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetLines(lines);
    return out;
  }
} // namespace

TEST(FiberBundleColoring, CurvatureOfSharedPointIdsIsThatOfTheLaterFiber)
{
  // Enough fibers for the threaded passes. The long straight fibers come first, so a thread that
  // colours them finishes after one that colours the short bent fibers crossing them.
  const int pairs = 1500;
  const vtkSmartPointer<vtkPolyData> own = Make(CrossingPairs(pairs));
  const vtkIdType numPoints = own->GetNumberOfPoints();
  std::vector<vtkIdType> identity(static_cast<size_t>(numPoints));
  for (vtkIdType k = 0; k < numPoints; ++k)
    identity[static_cast<size_t>(k)] = k;

  struct Case
  {
    const char* name;
    std::vector<vtkIdType> newOf;
    vtkIdType numNew;
  };
  // Every case starts from the identity map and is reshaped below. Case 4 uses twice as many new
  // ids so that its even ids stay unused.
  std::vector<Case> cases = {{"shared crossing points", identity, numPoints},
                             {"ids descending", identity, numPoints},
                             {"ids shuffled", identity, numPoints},
                             {"one shared point, in the last fiber", identity, numPoints},
                             {"ascending ids with unused ones between", identity, 2 * numPoints},
                             {"ids ascending from the middle, then from 0", identity, numPoints}};
  // The bent fiber's middle point becomes the straight fiber's.
  for (int p = 0; p < pairs; ++p)
    cases[0].newOf[static_cast<size_t>(51 * pairs + 9 * p + 4)] = 51 * p + 25;
  // Reversed: old id k becomes numPoints - 1 - k.
  std::reverse(cases[1].newOf.begin(), cases[1].newOf.end());
  // A fixed seed keeps the shuffle, and so any failure, reproducible.
  std::mt19937 random(7);
  std::shuffle(cases[2].newOf.begin(), cases[2].newOf.end(), random);
  // Ids ascend up to the last fiber, which goes back to an early point.
  cases[3].newOf[static_cast<size_t>(51 * pairs + 9 * (pairs - 1) + 4)] = 51 * (pairs - 1) + 25;
  for (vtkIdType k = 0; k < numPoints; ++k)
    cases[4].newOf[static_cast<size_t>(k)] = 2 * k + 1;
  // After the rotation, old id 0 maps to numPoints/2, and the ids wrap back to 0 halfway through.
  std::rotate(cases[5].newOf.begin(), cases[5].newOf.begin() + numPoints / 2, cases[5].newOf.end());

  for (bool normalize : {true, false})
  {
    // The reference has no shared points, so each of its colours belongs to exactly one fiber.
    auto reference = mitk::FiberBundle::New(own);
    reference->ColorFibersByCurvature(normalize);
    for (const Case& c : cases)
    {
      // Serial order: the last fiber through a point gives its colour.
      std::vector<std::array<int, 4>> expected(static_cast<size_t>(c.numNew), {-1, -1, -1, -1});
      // Ascending k visits straight fibers before bent ones, so a shared new id ends up with the
      // bent fiber's colour. The -1 entries mark ids that no fiber uses.
      for (vtkIdType k = 0; k < numPoints; ++k)
        expected[static_cast<size_t>(c.newOf[static_cast<size_t>(k)])] = ColorAt(reference, k);
      auto bundle = mitk::FiberBundle::New(Renumbered(own, c.newOf, c.numNew));
      // The runs repeat so that an outcome depending on how threads interleave has several chances
      // to show up.
      for (int run = 0; run < 3; ++run)
      {
        // Orientation colours first give unused ids a known value to compare against after the
        // curvature pass.
        bundle->ColorFibersByOrientation();
        // Points of no fiber keep their colour.
        std::vector<std::array<int, 4>> before(static_cast<size_t>(c.numNew));
        for (vtkIdType id = 0; id < c.numNew; ++id)
          before[static_cast<size_t>(id)] = ColorAt(bundle, id);
        bundle->ColorFibersByCurvature(normalize);
        int wrong = 0;
        for (vtkIdType id = 0; id < c.numNew; ++id)
        {
          const std::array<int, 4>& e = expected[static_cast<size_t>(id)];
          wrong += ColorAt(bundle, id) != (e[0] >= 0 ? e : before[static_cast<size_t>(id)]);
        }
        ASSERT_EQ(wrong, 0) << c.name << ", normalize " << normalize << ", run " << run;
      }
    }
  }
}

TEST(FiberBundleColoring, CurvatureSkipsIdsBeyondTheColors)
{
  // Ascending ids, the last ones beyond the colour tuples; bytes after the tuples stay untouched.
  const vtkSmartPointer<vtkPolyData> pd = Make(CrossingPairs(1500));
  // Wraps the polydata's cells, its point coordinates and the default colour table in the forms
  // the curvature routine takes.
  const Orvek::Fiber::FiberLines lines(pd);
  const Orvek::Fiber::PointCoords points(pd->GetPoints());
  auto lut = Orvek::Fiber::ValueColorTable::MakeDefault();
  const Orvek::Fiber::ValueColorTable table(lut);
  const vtkIdType numPoints = pd->GetNumberOfPoints();
  for (bool normalize : {true, false})
  {
    // The full-size run, with every byte preset to 7, serves as the reference.
    std::vector<unsigned char> all(static_cast<size_t>(4 * numPoints), 7);
    Orvek::Fiber::ColorByCurvature(lines, points, table, normalize, all.data(), numPoints);
    // For each tuple limit, including zero, only ids below the limit may be written.
    for (vtkIdType numTuples : {numPoints - 1, numPoints / 2, vtkIdType(0)})
    {
      const auto bytes = static_cast<std::ptrdiff_t>(4 * numTuples);
      std::vector<unsigned char> some(static_cast<size_t>(4 * numPoints), 7);
      Orvek::Fiber::ColorByCurvature(lines, points, table, normalize, some.data(), numTuples);
      // The written prefix matches the full run exactly, so normalisation does not depend on how
      // many tuples are written.
      EXPECT_TRUE(std::equal(some.begin(), some.begin() + bytes, all.begin())) << numTuples << " " << normalize;
      // Bytes past 4 * numTuples keep their 7, so the routine wrote nothing there.
      EXPECT_TRUE(std::all_of(some.begin() + bytes, some.end(), [](unsigned char b) { return b == 7; }))
        << numTuples << " " << normalize;
    }
  }
}

TEST(FiberBundleColoring, LengthColoring)
{
  auto empty = mitk::FiberBundle::New(nullptr);
  const unsigned long stamp = empty->GetUpdateTime2D();
  // Coloring an empty bundle by length leaves the 2D stamp unchanged.
  empty->ColorFibersByLength(false, false);
  EXPECT_EQ(static_cast<unsigned long>(empty->GetUpdateTime2D()), stamp);

  // Lengths are 300, 255 and 51 mm; point ids 0-1, 2-3 and 4-5 belong to those fibers in turn.
  auto bundle = mitk::FiberBundle::New(Make({{{0, 0, 0}, {300, 0, 0}}, {{0, 1, 0}, {255, 1, 0}}, {{0, 2, 0}, {51, 2, 0}}}));
  bundle->ColorFibersByLength(true, false);
  // Lengths of 255 and above give the same colour.
  EXPECT_EQ(ColorAt(bundle, 0), ColorAt(bundle, 2)); // both saturate
  // With the first flag set and the second clear, the 51 mm fiber's alpha is 51; with the flags
  // swapped it is 255.
  EXPECT_EQ(ColorAt(bundle, 4)[3], 51);
  bundle->ColorFibersByLength(false, true);
  EXPECT_EQ(ColorAt(bundle, 4)[3], 255);
}

TEST(FiberBundleColoring, OpacityAndReset)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 2)}));
  auto opacity = vtkSmartPointer<vtkDoubleArray>::New();
  opacity->InsertNextValue(0.5);
  opacity->InsertNextValue(1.0);
  // Opacity values are per point: 0.5 * 255 = 127.5 truncates to 127, and 1.0 gives 255.
  bundle->SetFiberOpacity(opacity);
  EXPECT_EQ(ColorAt(bundle, 0)[3], 127);
  EXPECT_EQ(ColorAt(bundle, 1)[3], 255);
  bundle->ResetFiberOpacity();
  EXPECT_EQ(ColorAt(bundle, 0)[3], 255);
}

// Resampling

struct LinearCase
{
  // in is the fiber before resampling; out holds the expected points after resampling at 1 mm.
  Fiber in;
  Fiber out;
};

class LinearResampling : public ::testing::TestWithParam<LinearCase>
{
};

TEST_P(LinearResampling, PointsOneMillimetreApart)
{
  auto bundle = mitk::FiberBundle::New(Make({GetParam().in}));
  bundle->ResampleLinear(1.0);
  const auto fibers = Read(bundle->GetFiberPolyData());
  ASSERT_EQ(fibers.size(), 1u);
  ASSERT_EQ(fibers[0].size(), GetParam().out.size());
  // Points are compared per coordinate within 1e-6, which allows rounding in the walk.
  for (size_t j = 0; j < fibers[0].size(); ++j)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(fibers[0][j][k], GetParam().out[j][k], 1e-6);
}

// Eight points 0.5 apart span 3.5 mm, giving 0, 1, 2, 3 and then the end point 3.5. A 3 mm segment
// gains two inner points. A single point stays as it is. A 0.5 mm fiber, shorter than the
// distance, keeps both ends.
INSTANTIATE_TEST_SUITE_P(
  Cases, LinearResampling,
  ::testing::Values(LinearCase{Line({0, 0, 0}, {0.5, 0, 0}, 8), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3.5, 0, 0}}},
                    LinearCase{{{0, 0, 0}, {3, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
                    LinearCase{{{4, 5, 6}}, {{4, 5, 6}}},
                    LinearCase{{{0, 0, 0}, {0.5, 0, 0}}, {{0, 0, 0}, {0.5, 0, 0}}}));

TEST(FiberBundleResampling, NonPositiveDistanceChangesNothing)
{
  auto bundle = mitk::FiberBundle::New(Make({Line({0, 0, 0}, {0.5, 0, 0}, 8)}));
  const unsigned long stamp = bundle->GetUpdateTime3D();
  auto pd = bundle->GetFiberPolyData();
  mitk::ScopedLogCapture capture;
  // Zero and negative distances are ignored by both methods: same object, same eight points, same
  // 3D stamp and no log line.
  bundle->ResampleLinear(0);
  bundle->ResampleSpline(-1.f);
  EXPECT_EQ(bundle->GetFiberPolyData(), pd);
  EXPECT_EQ(bundle->GetNumberOfPoints(), 8u);
  EXPECT_EQ(static_cast<unsigned long>(bundle->GetUpdateTime3D()), stamp);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(FiberBundleResampling, DegenerateGeometryIsLoggedAndRepeatsTheLastPoint)
{
  struct Case
  {
    Fiber fiber;
    mitk::LogLevel level;
    std::string message;
  };
  const Case cases[] = {
    // Back on itself: neither crossing of the sphere lies ahead on the segment.
    {{{2, 2, 0}, {3, 3, 0}, {2, 2, 0}, {0, 1, 0}}, mitk::LogLevel::Info, "ERROR1 - linear resampling"},
    // A segment that misses the sphere around the last new point.
    {{{2, 1, 0}, {0, 3, 0}, {2, 1, 0}, {3, 0.5, 0}, {0.5, 0, 0}}, mitk::LogLevel::Warn, "ERROR2 - linear resampling"},
  };
  for (const Case& c : cases)
  {
    auto bundle = mitk::FiberBundle::New(Make({c.fiber}));
    mitk::ScopedLogCapture capture;
    bundle->ResampleLinear(1.0);
    // Only lines at the case's level count, and each message must appear exactly once.
    const auto lines = capture.Lines(c.level);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.message), 1) << c.message;
    const Fiber out = Read(bundle->GetFiberPolyData())[0];
    bool repeated = false;
    // Looks for two consecutive equal points in the output, as the test name describes.
    for (size_t j = 1; j < out.size(); ++j)
      repeated = repeated || out[j] == out[j - 1];
    EXPECT_TRUE(repeated) << c.message;
  }
}

TEST(FiberBundleResampling, BatchesKeepFiberOrder)
{
  std::vector<Fiber> fibers;
  // Each fiber is 2 mm long (five points 0.5 apart), so it resamples to three points ending at x =
  // 2.
  for (int i = 0; i < 25000; ++i)
    fibers.push_back(Line({0, double(i), 0}, {0.5, 0, 0}, 5));
  auto bundle = mitk::FilteredFiberBundle::New(Make(fibers));
  bundle->SetFiberColors(1, 2, 3, 255);
  bundle->ResampleLinear(1.0);
  ASSERT_EQ(bundle->GetNumFibers(), 25000u);
  const auto out = Read(bundle->GetFiberPolyData());
  // Checking the ends and both sides of index 20000 shows whether a fiber lands at its own index,
  // since y encodes the index.
  for (int i : {0, 19999, 20000, 24999})
  {
    ASSERT_EQ(out[i].size(), 3u);
    EXPECT_EQ(out[i][2], (Point{2, double(i), 0}));
  }
  // The point count changed: colours and coding are orientation again.
  EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::ORIENTATION);
  EXPECT_EQ(ColorAt(bundle, 0), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(FiberBundleResampling, DistanceWhosePointsCannotBeHeldIsRefusedAndChangesNothing)
{
  // A 100 mm fiber: 1e-12 mm asks for 1e14 points (no memory for them), 1e-300 mm and the
  // smallest double for more than any buffer holds.
  for (double distance : {1e-12, 1e-300, std::numeric_limits<double>::denorm_min()})
  {
    SCOPED_TRACE(distance);
    auto bundle = mitk::FilteredFiberBundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 101), {{4, 5, 6}}}));
    bundle->SetFiberColors(9, 8, 7, 255);
    vtkPolyData* pd = bundle->GetFiberPolyData();
    vtkPoints* points = pd->GetPoints();
    vtkUnsignedCharArray* colors = bundle->GetFiberColors();
    const unsigned long stamp = bundle->GetUpdateTime3D();
    const auto bounds = bundle->GetGeometry()->GetBounds();
    // The bar is a singleton, so it is reset first; zero steps afterwards means the refused call
    // left no pending progress.
    auto* bar = mitk::ProgressBar::GetInstance();
    bar->Reset();
    try
    {
      bundle->ResampleLinear(distance);
      ADD_FAILURE() << "no error";
    }
    catch (const mitk::Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find("do not fit in memory"), std::string::npos) << e.what();
    }
    EXPECT_EQ(bar->GetStepsToDo(), 0u);
    // A refused call must leave everything as it was: the polydata and points objects, the
    // coordinates, the colour array and its tuples, the coding, the fiber count, the lengths, the
    // bounds and the 3D stamp.
    EXPECT_EQ(bundle->GetFiberPolyData(), pd);
    EXPECT_EQ(pd->GetPoints(), points);
    EXPECT_EQ(Read(pd), Read(Make({Line({0, 0, 0}, {1, 0, 0}, 101), {{4, 5, 6}}})));
    EXPECT_EQ(bundle->GetFiberColors(), colors);
    EXPECT_EQ(ColorAt(bundle, 101), (std::array<int, 4>{9, 8, 7, 255}));
    EXPECT_EQ(bundle->m_Coloring, mitk::FilteredFiberBundle::UNIFORM);
    EXPECT_EQ(bundle->GetNumFibers(), 2u);
    EXPECT_FLOAT_EQ(bundle->GetFiberLength(0), 100.0f);
    EXPECT_FLOAT_EQ(bundle->GetMaxFiberLength(), 100.0f);
    EXPECT_EQ(bundle->GetGeometry()->GetBounds(), bounds);
    EXPECT_EQ(static_cast<unsigned long>(bundle->GetUpdateTime3D()), stamp);
  }
}

TEST(FiberBundleResampling, WalkThatNeverEndsIsRefusedAndChangesNothing)
{
  // Two equal points measured (length 0), then the second moved by the points' precision:
  // 1e-15 mm steps from 100 mm round back to the last point, so the walk would repeat forever.
  auto bundle = mitk::FiberBundle::New(Make({{{4, 5, 6}}, {{100, 0, 0}, {100, 0, 0}}}));
  const float next = std::nextafter(100.0f, 200.0f);
  // Point id 2 is the second point of fiber 1 (id 0 is fiber 0's only point). Moving it bypasses
  // the statistics pass, so the stored length stays 0.
  bundle->GetFiberPolyData()->GetPoints()->SetPoint(2, next, 0, 0);
  const auto before = Read(bundle->GetFiberPolyData());
  vtkPoints* points = bundle->GetFiberPolyData()->GetPoints();
  const unsigned long stamp = bundle->GetUpdateTime3D();
  try
  {
    bundle->ResampleLinear(1e-15);
    ADD_FAILURE() << "no error";
  }
  catch (const mitk::Exception& e)
  {
    // The message names the fiber that cannot end.
    EXPECT_NE(std::string(e.what()).find("fiber 1"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("does not end"), std::string::npos) << e.what();
  }
  EXPECT_EQ(bundle->GetFiberPolyData()->GetPoints(), points);
  EXPECT_EQ(Read(bundle->GetFiberPolyData()), before);
  EXPECT_EQ(bundle->GetFiberLength(1), 0.0f);
  EXPECT_EQ(static_cast<unsigned long>(bundle->GetUpdateTime3D()), stamp);
}

TEST(FiberBundleResampling, FibersLongerThanTheirStoredLengthsAreResampledWhole)
{
  // Lengths left from other fibers: points moved after the statistics pass (every 7th fiber ten
  // times as long), or fibers set without one (another cell count). Enough fibers for the team.
  std::vector<Fiber> before, after;
  for (int i = 0; i < 3000; ++i)
  {
    before.push_back(Line({0, double(i), 0}, {0.5, 0, 0}, 9));
    // Every fiber with i % 7 == 0 steps 5 instead of 0.5, giving 40 mm instead of 4 mm.
    after.push_back(Line({0, double(i), 0}, {i % 7 ? 0.5 : 5.0, 0, 0}, 9));
  }
  // The first 2500 moved fibers: a different cell count from the 3000 the bundle measured.
  std::vector<Fiber> fewer(after.begin(), after.begin() + 2500);
  struct Case
  {
    const char* name;
    const std::vector<Fiber>* fibers;
    bool sameCells;
  };
  for (const Case& c : {Case{"moved points", &after, true}, Case{"other cells", &fewer, false}})
  {
    SCOPED_TRACE(c.name);
    auto bundle = mitk::FiberBundle::New(Make(before));
    if (c.sameCells)
    {
      vtkPoints* points = bundle->GetFiberPolyData()->GetPoints();
      const auto moved = Make(after);
      // The moved coordinates are copied into the held points, so no statistics pass runs and the
      // stored lengths stay those of before.
      points->DeepCopy(moved->GetPoints());
    }
    else
      bundle->SetFiberPolyData(Make(*c.fibers), false);
    bundle->ResampleLinear(1.0);

    // A fresh bundle measures the same fibers, and its resampled result is the expected one.
    auto expected = mitk::FiberBundle::New(Make(*c.fibers));
    expected->ResampleLinear(1.0);
    ASSERT_EQ(Read(bundle->GetFiberPolyData()), Read(expected->GetFiberPolyData()));
    ASSERT_EQ(bundle->GetNumFibers(), expected->GetNumFibers());
    for (unsigned int i = 0; i < expected->GetNumFibers(); ++i)
      ASSERT_EQ(bundle->GetFiberLength(static_cast<int>(i)), expected->GetFiberLength(static_cast<int>(i))) << i;
    EXPECT_EQ(bundle->GetGeometry()->GetBounds(), expected->GetGeometry()->GetBounds());
  }
}

TEST(FiberBundle, RecoloringAfterMorePointsKeepsTheTuplesItDoesNotWrite)
{
  // The colour array grows beyond its memory: a single-point fiber keeps its tuple, and the new
  // tuples no coloring writes are zero.
  const Fiber single = {{4, 5, 6}};
  auto bundle = mitk::FiberBundle::New(Make({single, Line({0, 0, 0}, {1, 0, 0}, 50000)}));
  vtkUnsignedCharArray* colors = bundle->GetFiberColors();
  // One tuple per point: 1 + 50000.
  ASSERT_EQ(colors->GetNumberOfTuples(), 50001);
  const unsigned char custom[4] = {10, 20, 30, 40};
  colors->SetTypedTuple(0, custom);
  // Squeeze trims the array's memory to its tuples, so the next polydata, with more points, has to
  // grow it.
  colors->Squeeze();
  bundle->SetFiberPolyData(Make({single, Line({0, 0, 0}, {1, 0, 0}, 90000), single}), true);
  ASSERT_EQ(bundle->GetFiberColors()->GetNumberOfTuples(), 90002);
  EXPECT_EQ(ColorAt(bundle, 0), (std::array<int, 4>{10, 20, 30, 40}));
  // Point 0 belongs to a single-point fiber, so orientation coloring leaves its custom tuple in
  // place. Point 1 lies on an x line and becomes red. The trailing single point, id 90001, sits in
  // newly grown space and stays zero.
  EXPECT_EQ(ColorAt(bundle, 1), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(ColorAt(bundle, 90001), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(FiberBundleResampling, ColorsAreThoseOfTheStatisticsPass)
{
  // Fibers that lose points (8 points 0.5 apart: 5), keep them (2 points 0.5 apart), gain them
  // (2 points 3.74 apart: 5) or have one point; resampling must leave the colours and the coding
  // exactly as a statistics pass over the resampled fibers leaves them from the old colours.
  const Fiber shrinks = Line({0, 0, 0}, {0.5, 0, 0}, 8), keeps = Line({0, 0, 0}, {0, 0.5, 0}, 2),
              grows = Line({1, 2, 3}, {3, 2, 1}, 2), single = {{4, 5, 6}};
  struct Case
  {
    const char* name;
    // Each entry repeats one fiber the given number of times, in order.
    std::vector<std::pair<const Fiber*, int>> runs;  // fiber, repetitions
    double distance;
  };
  const Case cases[] = {
    {"grows, serial", {{&shrinks, 3}, {&single, 1}, {&grows, 5}, {&single, 1}}, 1.0},
    {"shrinks, serial", {{&grows, 2}, {&single, 1}, {&shrinks, 4}, {&single, 1}}, 1.0},
    {"same count", {{&keeps, 3}, {&single, 2}}, 1.0},
    {"shrinks at a longer distance", {{&grows, 3}, {&single, 1}, {&keeps, 2}}, 3.0},
    // Threaded, in several batches: the count passes the old one only in a late batch.
    {"grows late, threaded",
     {{&shrinks, 20000}, {&single, 7}, {&keeps, 3000}, {&grows, 25000}, {&single, 1}, {&grows, 3}, {&single, 1}},
     1.0},
    {"shrinks, threaded", {{&grows, 9000}, {&single, 5}, {&shrinks, 12000}, {&single, 1}}, 1.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<Fiber> fibers;
    for (const auto& run : c.runs)
      fibers.insert(fibers.end(), static_cast<size_t>(run.second), *run.first);
    auto custom = vtkSmartPointer<vtkUnsignedCharArray>::New();
    custom->SetNumberOfComponents(4);
    vtkIdType numPoints = 0;
    for (const Fiber& f : fibers)
      numPoints += static_cast<vtkIdType>(f.size());
    custom->SetNumberOfTuples(numPoints);
    // Byte k gets 7k + 3, wrapped to 0..255, so a tuple moved to the wrong id shows up as a
    // difference.
    for (vtkIdType k = 0; k < 4 * numPoints; ++k)
      custom->SetValue(k, static_cast<unsigned char>(7 * k + 3));

    auto resampled = mitk::FilteredFiberBundle::New(Make(fibers));
    resampled->SetFiberColors(custom);
    resampled->ResampleLinear(c.distance);

    auto expected = mitk::FilteredFiberBundle::New(Make(fibers));
    expected->SetFiberColors(custom);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(resampled->GetFiberPolyData());
    // The expected bundle starts from the same fibers and colours and then receives a copy of the
    // resampled polydata with update set, so its own statistics pass decides the colours.
    expected->SetFiberPolyData(copy, true);

    vtkUnsignedCharArray* got = resampled->GetFiberColors();
    vtkUnsignedCharArray* want = expected->GetFiberColors();
    ASSERT_EQ(got->GetNumberOfComponents(), 4);
    ASSERT_EQ(got->GetNumberOfTuples(), want->GetNumberOfTuples());
    EXPECT_STREQ(got->GetName(), "FIBER_COLORS");
    vtkIdType differing = 0;
    // Every byte of every tuple is compared, and the count of differing bytes must be 0.
    for (vtkIdType k = 0; k < 4 * want->GetNumberOfTuples(); ++k)
      differing += got->GetValue(k) != want->GetValue(k);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(resampled->m_Coloring, expected->m_Coloring);
  }
}

TEST(FiberBundleResampling, SplineSamplesByStoredLength)
{
  // Stored length 10.2 at distance 1: resolution 11, so 12 samples along the spline.
  auto bundle = mitk::FiberBundle::New(Make({{{0, 0, 0}, {5.1, 0, 0}, {10.2, 0, 0}}, {{1, 1, 1}}}));
  // The ends stay at x = 0 and x = 10.2 within 1e-5.
  bundle->ResampleSpline(1.0f);
  const auto fibers = Read(bundle->GetFiberPolyData());
  ASSERT_EQ(fibers.size(), 2u);
  EXPECT_EQ(fibers[0].size(), 12u);
  EXPECT_NEAR(fibers[0].front()[0], 0.0, 1e-5);
  EXPECT_NEAR(fibers[0].back()[0], 10.2, 1e-5);
  EXPECT_EQ(fibers[1].size(), 1u); // too short for a spline: kept as it is
}
