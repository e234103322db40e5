/*
 * Checks mitk::FilteredFiberBundle: which coding each coloring call records, the save-format
 * order, exporting and merging the shown fibers, statistics over the visible fibers and over the
 * whole bundle, mirroring, shuffling, and coloring from arrays, end points and anatomy images.
 * Fixtures come from the TestFibers helpers (Make, Line, Read) and the small local helpers below,
 * which read back per-point RGBA bytes or give the expected lookup-table colours. Most tests read
 * m_Coloring after each call, because each coloring method stores the coding it applied there. A
 * real-time bundle is made with `new Bundle(true)` and takes all its fibers rather than the
 * visible set.
 */
#include "TestFibers.h"

#include <mitkFilteredFiberBundle.h>

#include <mitkDataNode.h>
#include <mitkGeometry3D.h>
#include <mitkImage.h>
#include <mitkImageWriteAccessor.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTableProperty.h>
#include <mitkPixelType.h>
#include <mitkSmartPointerProperty.h>

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkLookupTable.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

using namespace TestFibers;
using Bundle = mitk::FilteredFiberBundle;

namespace
{
  // Wraps the caller's point and line arrays in a poly data without copying them, so their storage
  // type (double points, 32- or 64-bit cells) reaches the bundle constructor unchanged.
  vtkSmartPointer<vtkPolyData> MakeFiberPolyDataForTest(vtkPoints* points, vtkCellArray* lines)
  {
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(points);
    pd->SetLines(lines);
    return pd;
  }

  // Reads the RGBA tuple of a point id as ints so it compares with std::array literals; the id
  // counts points across all fibers, not fibers, and the bundle must already hold a colour array.
  std::array<int, 4> ColorAt(mitk::FiberBundle* b, vtkIdType id)
  {
    unsigned char c[4];
    b->GetFiberColors()->GetTypedTuple(id, c);
    return {c[0], c[1], c[2], c[3]};
  }

  // Expected colour of a default vtkLookupTable spread over 0 to 0.8, truncated to bytes with
  // alpha 255; the tests pass normalised values such as 1.0, 0.5 and 0.0.
  std::array<int, 4> TableColor(double v)
  {
    auto lut = vtkSmartPointer<vtkLookupTable>::New();
    lut->SetTableRange(0, 0.8);
    lut->Build();
    double rgb[3];
    lut->GetColor(v, rgb);
    return {int(rgb[0] * 255), int(rgb[1] * 255), int(rgb[2] * 255), 255};
  }

  // Three straight fibers of 2, 3 and 4 points (9 points), so point ids 0–1 belong to fiber 0, 2–4
  // to fiber 1 and 5–8 to fiber 2.
  Bundle::Pointer ThreeFibers()
  {
    return Bundle::New(Make({Line({0, 0, 0}, {1, 0, 0}, 2), Line({0, 1, 0}, {0, 1, 0}, 3), Line({0, 0, 5}, {0, 0, 2}, 4)}));
  }
} // namespace

// A default bundle codes by orientation with no visible fibers; given colours it codes CUSTOM,
// given nullptr it falls back to ORIENTATION.
TEST(FilteredFiberBundle, ConstructionAndCoding)
{
  auto plain = Bundle::New();
  EXPECT_STREQ(plain->GetNameOfClass(), "FilteredFiberBundle");
  EXPECT_EQ(plain->m_Coloring, Bundle::ORIENTATION);
  EXPECT_TRUE(plain->m_VisibleFibers.isEmpty());
  EXPECT_EQ(plain->GetClassHierarchy().front(), "FilteredFiberBundle");
  EXPECT_STREQ(dynamic_cast<Bundle*>(plain->CreateAnother().GetPointer())->GetNameOfClass(), "FilteredFiberBundle");

  auto pd = Make({Line({0, 0, 0}, {1, 0, 0}, 2)});
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  colors->InsertNextTuple4(1, 2, 3, 4);
  colors->InsertNextTuple4(5, 6, 7, 8);
  // Two colour tuples for the two points of the single fiber; point 1 must keep the second tuple
  // unchanged.
  auto colored = Bundle::New(pd->GetLines(), pd->GetPoints(), colors);
  EXPECT_EQ(colored->m_Coloring, Bundle::CUSTOM);
  EXPECT_EQ(ColorAt(colored, 1), (std::array<int, 4>{5, 6, 7, 8}));
  auto uncolored = Bundle::New(pd->GetLines(), pd->GetPoints(), nullptr);
  EXPECT_EQ(uncolored->m_Coloring, Bundle::ORIENTATION);

  // The real-time constructor must already hold a lines array in its poly data, so code that reads
  // its lines works before any fibers arrive.
  Bundle::Pointer realTime = new Bundle(true);
  EXPECT_TRUE(realTime->IsRealTime());
  EXPECT_EQ(realTime->m_Coloring, Bundle::ORIENTATION);
  EXPECT_TRUE(realTime->m_VisibleFibers.isEmpty());
  EXPECT_NE(realTime->GetFiberPolyData()->GetLines(), nullptr);
}

// The coding always follows the last coloring call; mirroring moves points but keeps END_POINTS,
// and DeleteColoring drops the array and returns to ORIENTATION.
TEST(FilteredFiberBundle, CodingFollowsColoring)
{
  auto b = ThreeFibers();
  b->SetFiberColors(1, 2, 3, 255);
  EXPECT_EQ(b->m_Coloring, Bundle::UNIFORM);
  b->ColorFibersByCurvature(false);
  EXPECT_EQ(b->m_Coloring, Bundle::CURVATURE);
  b->ColorCodingByEndPoints();
  EXPECT_EQ(b->m_Coloring, Bundle::END_POINTS);
  b->MirrorFibers(1);
  EXPECT_EQ(b->m_Coloring, Bundle::END_POINTS);
  b->ColorFibersByOrientation();
  EXPECT_EQ(b->m_Coloring, Bundle::ORIENTATION);
  b->SetCurrentColorCoding(Bundle::ANATOMY);
  EXPECT_EQ(b->m_Coloring, Bundle::ANATOMY);
  b->DeleteColoring();
  EXPECT_EQ(b->GetFiberColors(), nullptr);
  EXPECT_EQ(b->m_Coloring, Bundle::ORIENTATION);
}

TEST(FilteredFiberBundle, SaveFilters)
{
  auto b = ThreeFibers();
  // With no custom colours MRtrix comes first; after uniform colours TrackVis is listed first,
  // with the same three formats.
  EXPECT_EQ(b->Filter(), QString("Fibers MRtrix (*.tck);;Fibers TrackVis (*.trk);;Fibers VTK (*.fib)"));
  b->SetFiberColors(1, 1, 1, 255);
  EXPECT_EQ(b->Filter(), QString("Fibers TrackVis (*.trk);;Fibers MRtrix (*.tck);;Fibers VTK (*.fib)"));
  EXPECT_EQ(b->Filters().size(), 3);
}

// Export appends after data already in the arrays and walks visible ids in ascending order: {2, 0,
// 77} writes fiber 0 then fiber 2 and skips 77, giving 1 + 2 + 4 points.
TEST(FilteredFiberBundle, ExportInFiberOrderAfterExistingPoints)
{
  auto b = ThreeFibers();
  b->ColorCodingByEndPoints();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  points->InsertNextPoint(9, 9, 9);
  colors->InsertNextTuple4(0, 0, 0, 0);
  b->ExportDataTo(lines, points, colors, QSet<long long>{2, 0, 77});
  ASSERT_EQ(lines->GetNumberOfCells(), 2);
  EXPECT_EQ(points->GetNumberOfPoints(), 1 + 2 + 4);
  // The leftover point (9, 9, 9) stays as point 0 but belongs to no cell, so Read yields only the
  // two exported fibers.
  auto exported = Bundle::New(lines, points, colors);
  const auto fibers = Read(exported->GetFiberPolyData());
  EXPECT_EQ(fibers[0], (Fiber{{0, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(fibers[1].front(), (Point{0, 0, 5}));
  vtkIdType npts;
  const vtkIdType* ids;
  lines->GetCellAtId(0, npts, ids);
  // The first exported cell starts at point 1 because point 0 was there before the export.
  EXPECT_EQ(ids[0], 1);
  // End-point colours: fiber 0 runs along x (red) from point 1, fiber 2 runs along z (blue)
  // starting at point 3.
  EXPECT_EQ(ColorAt(exported, 1), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(ColorAt(exported, 3), (std::array<int, 4>{0, 0, 255, 255}));

  // Without colours in the bundle the exports still work (and add blank colours).
  b->DeleteColoring();
  auto more = vtkSmartPointer<vtkUnsignedCharArray>::New();
  more->SetNumberOfComponents(4);
  // Fiber 1 has 3 points, so exactly 3 colour tuples are appended even though the bundle holds no
  // colours.
  b->ExportDataTo(vtkSmartPointer<vtkCellArray>::New(), vtkSmartPointer<vtkPoints>::New(), more, QSet<long long>{1});
  EXPECT_EQ(more->GetNumberOfTuples(), 3);
}

namespace
{
  // What a merged bundle holds: its fibers, colour bytes, lengths, statistics, bounds and coding.
  struct Held
  {
    // Fibers as read back through the lines, so unreferenced points do not count.
    std::vector<Fiber> fibers;
    std::vector<unsigned char> colors;
    std::vector<float> lengths;
    // Min, max, mean, median and standard deviation, in that order.
    std::array<float, 5> statistics;
    std::array<double, 6> bounds;
    int coding;
    // Exact comparison, floats included: merging and exporting must compute identical lengths and
    // statistics, not merely close ones.
    bool operator==(const Held& o) const
    {
      return fibers == o.fibers && colors == o.colors && lengths == o.lengths && statistics == o.statistics &&
             bounds == o.bounds && coding == o.coding;
    }
  };

  // Gathers everything a bundle exposes after construction; the bundle must have a colour array,
  // since its pointer is read directly.
  Held HeldBy(Bundle* b)
  {
    Held h;
    h.fibers = Read(b->GetFiberPolyData());
    vtkUnsignedCharArray* c = b->GetFiberColors();
    h.colors.assign(c->GetPointer(0), c->GetPointer(0) + c->GetNumberOfTuples() * c->GetNumberOfComponents());
    // One length per fiber in fiber order, so a reordering of fibers shows up here as well as in
    // the fibers.
    for (unsigned int i = 0; i < b->GetNumFibers(); ++i)
      h.lengths.push_back(b->GetFiberLength(static_cast<int>(i)));
    h.statistics = {b->GetMinFiberLength(), b->GetMaxFiberLength(), b->GetMeanFiberLength(),
                    b->GetMedianFiberLength(), b->GetLengthStDev()};
    const auto bounds = b->GetGeometry()->GetBounds();
    for (int k = 0; k < 6; ++k)
      h.bounds[k] = bounds[k];
    h.coding = b->m_Coloring;
    return h;
  }
} // namespace

// The one-pass merge gives what exporting each bundle's shown fibers into new arrays and building
// a bundle from them gives, whatever the sources' storage.
TEST(FilteredFiberBundle, MergeShownFibersEqualsExportingThem)
{
  // Double points, 64-bit cells, fibers of 0, 1, 2 and 5 points (one with a repeated point),
  // coloured uniformly; visible: some, and ids that name no fiber.
  auto doubles = vtkSmartPointer<vtkPoints>::New();
  // Double points and 64-bit cells, where the other sources use floats and 32-bit cells.
  doubles->SetDataTypeToDouble();
  auto wide = vtkSmartPointer<vtkCellArray>::New();
  wide->Use64BitStorage();
  const std::vector<Fiber> first = {{}, {{1.25, -3, 0.1}}, {{0, 0, 0}, {0.3, 0.4, 0}},
                                    {{5, 5, 5}, {6, 5.5, 5}, {6, 5.5, 5}, {7, 7, 4.5}, {9, 8, 1e-7}}};
  for (const Fiber& f : first)
  {
    wide->InsertNextCell(static_cast<vtkIdType>(f.size()));
    for (const Point& p : f)
      wide->InsertCellPoint(doubles->InsertNextPoint(p.data()));
  }
  auto one = Bundle::New(MakeFiberPolyDataForTest(doubles, wide));
  // A uniform colour (200, 100, 50) for every point of this source.
  one->SetFiberColors(200, 100, 50);
  // 42 and -7 name no fiber, so fibers 0, 1 and 3 are shown, matching the last check of this test.
  one->m_VisibleFibers = {3, 0, 1, 42, -7};

  // Float points in 32-bit cells whose ids run backwards and share points, one id beyond the
  // points; by orientation, all visible.
  auto floats = vtkSmartPointer<vtkPoints>::New();
  // Six points with x = 1.5k, y = 0.25k² and z = -k, so every point differs from the others.
  for (int k = 0; k < 6; ++k)
    floats->InsertNextPoint(k * 1.5, k * k * 0.25, -k);
  auto narrow = vtkSmartPointer<vtkCellArray>::New();
  narrow->Use32BitStorage();
  const std::vector<std::vector<vtkIdType>> cells = {{5, 4, 3, 2}, {2, 3, 1, 0, 1}, {0, 9, 4}};
  for (const auto& ids : cells)
    narrow->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
  auto two = Bundle::New(MakeFiberPolyDataForTest(floats, narrow));
  two->m_VisibleFibers = {0, 1, 2};

  // A real-time result: every fiber.
  Bundle::Pointer live = new Bundle(true);
  // Two fibers of 3 and 4 points that the real-time bundle shows although its visible set is
  // empty.
  live->SetFiberPolyData(Make({Line({0, 0, 0}, {1, 0, 0}, 3), Line({2, 2, 2}, {0, -1, 0.5}, 4)}), true);

  // Many fibers of 0 to 90 points (walks with steps along an axis and repeated points), the
  // visible set given as bits (as the filtering engine gives it), with bits beyond the fibers:
  // the copy runs in many items of the work team, in groups of measured fibers.
  std::vector<Fiber> walks;
  // A fixed seed makes the walks, and so both results, the same on every run.
  std::mt19937 random(29);
  std::uniform_real_distribution<double> step(-1.5, 1.5);
  std::uniform_int_distribution<int> size(0, 90);
  for (int i = 0; i < 30000; ++i)
  {
    Fiber f;
    Point p{step(random) * 40, step(random) * 40, step(random) * 40};
    for (int j = size(random); j > 0; --j)
    {
      f.push_back(p);
      // With j counting down, kind 0 steps 2 along y, kind 1 repeats the point, and other kinds
      // take a random step per axis.
      const int kind = j % 6;
      for (int c = 0; c < 3; ++c)
        p[c] += kind == 0 ? (c == 1 ? 2.0 : 0.0) : kind == 1 ? 0.0 : step(random);
    }
    walks.push_back(f);
  }
  auto many = Bundle::New(Make(walks));
  // (30000 + 64 + 63) / 64 = 470 words cover 30080 bits; bits 0 to 30063 are set except where i %
  // 7 == 3.
  std::vector<std::uint64_t> bits((walks.size() + 64 + 63) / 64, 0);
  for (size_t i = 0; i < walks.size() + 64; ++i)
    if (i % 7 != 3)
      bits[i / 64] |= std::uint64_t(1) << (i % 64);
  many->SetVisibleFibers(bits.data(), bits.size());
  // 30064 candidate ids minus (30064 + 3) / 7 = 4295 skipped ones gives 25769; ids 30000 to 30063
  // stay in the set although no fiber has them.
  ASSERT_EQ(many->m_VisibleFibers.size(), static_cast<qsizetype>(walks.size() + 64 - (walks.size() + 64 + 3) / 7));
  // The same walks and bits with end-point colours, so kept colours are compared over many fibers
  // too.
  auto manyColored = Bundle::New(Make(walks));
  manyColored->ColorCodingByEndPoints();
  manyColored->SetVisibleFibers(bits.data(), bits.size());

  // Bits given, then the set changed in place: the set decides.
  auto changed = ThreeFibers();
  const std::uint64_t zeroAndTwo[1] = {0x5};
  // 0x5 sets bits 0 and 2; the edits that follow leave {0, 1}, which both results must show.
  changed->SetVisibleFibers(zeroAndTwo, 1);
  changed->m_VisibleFibers.insert(1);
  changed->m_VisibleFibers.remove(2);

  // Each case lists the bundles to merge, in order, and whether their colours are kept.
  const struct
  {
    const char* name;
    std::vector<const Bundle*> bundles;
    bool keepColors;
  } cases[] = {
    {"coloured, kept", {one}, true},
    {"by orientation", {two}, false},
    {"all three, colours kept", {two, one, live}, true},
    {"all three, by orientation", {live, one, two}, false},
    {"nothing shown", {}, false},
    {"many, by orientation", {many}, false},
    {"many, colours kept", {two, manyColored, many}, true},
    {"set changed after its bits", {changed, many}, false},
  };
  // The reference for each case exports every bundle into one shared set of arrays and builds a
  // bundle from them, which is then compared with the one-pass merge.
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Only when colours are kept does the reference get a colour array to fill; otherwise the
    // exported bundle is built without colours.
    auto colors = c.keepColors ? mitk::FiberBundle::GetNewColorArray(100) : nullptr;
    for (const Bundle* b : c.bundles)
      b->ExportDataTo(lines, points, colors);
    auto exported = Bundle::New(lines, points, colors);
    auto merged = Bundle::MergeShownFibers(c.bundles, c.keepColors);
    EXPECT_TRUE(HeldBy(merged) == HeldBy(exported));
    EXPECT_EQ(Read(merged->GetFiberPolyData()), Read(exported->GetFiberPolyData()));
    EXPECT_EQ(merged->GetNumFibers(), exported->GetNumFibers());
    EXPECT_EQ(merged->GetWholeMaxFiberLength(), exported->GetWholeMaxFiberLength());
  }
  // Points come back converted to float, so 0.1 and 1e-7 read as their float values; fiber 2 is
  // left out because it is not visible.
  EXPECT_EQ(Read(Bundle::MergeShownFibers({one}, true)->GetFiberPolyData()),
            (std::vector<Fiber>{{}, {{1.25f, -3, 0.1f}}, {{5, 5, 5}, {6, 5.5, 5}, {6, 5.5, 5}, {7, 7, 4.5}, {9, 8, 1e-7f}}}))
    << "the visible fibers in their order, as floats";
}

// A real-time bundle exports every fiber even though nothing was added to its visible set.
TEST(FilteredFiberBundle, ExportOfRealTimeBundleTakesAll)
{
  Bundle::Pointer rt = new Bundle(true);
  rt->SetFiberPolyData(Make({Line({0, 0, 0}, {1, 0, 0}, 2), Line({0, 0, 0}, {0, 1, 0}, 2)}), true);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  rt->ExportDataTo(lines, points, nullptr);
  EXPECT_EQ(lines->GetNumberOfCells(), 2);
}

// The engine measures the visible fibers after each new visible set; the set must stay the one
// made from the bits (shared with the kept copy, not copied), or every later merge walks the set
// instead of the bits.
TEST(FilteredFiberBundle, StatisticsLeaveTheVisibleSetMadeFromItsBits)
{
  auto b = ThreeFibers();
  const std::uint64_t zeroAndTwo[1] = {0x5};
  b->SetVisibleFibers(zeroAndTwo, 1);
  // Qt's implicit sharing: not detached means the set still shares its data with the copy kept
  // when the bits were given.
  ASSERT_FALSE(b->m_VisibleFibers.isDetached());
  b->CalculateStatsUsingVisibility();
  // Computing the statistics must only read the set; any write would detach it from the kept copy.
  EXPECT_FALSE(b->m_VisibleFibers.isDetached());
  EXPECT_EQ(b->m_VisibleFibers, (QSet<long long>{0, 2}));
}

// Lengths 10, 20 and 7; the statistics follow the visible set while GetNumFibers always counts the
// whole bundle.
TEST(FilteredFiberBundle, StatisticsOverVisibleFibers)
{
  auto b = Bundle::New(Make({{{0, 0, 0}, {10, 0, 0}}, {{0, 0, 0}, {20, 0, 0}}, {{0, 0, 0}, {7, 0, 0}}}));
  b->CalculateStatsUsingVisibility();
  // An empty visible set gives zero statistics rather than falling back to every fiber.
  EXPECT_EQ(b->GetMeanFiberLength(), 0.f);
  EXPECT_EQ(b->GetNumFibers(), 3u);

  b->m_VisibleFibers = {1};
  b->CalculateStatsUsingVisibility();
  EXPECT_FLOAT_EQ(b->GetMinFiberLength(), 20.f);
  EXPECT_FLOAT_EQ(b->GetMedianFiberLength(), 20.f);
  EXPECT_FLOAT_EQ(b->GetLengthStDev(), 0.f);

  // Fibers 0 and 1 give 10 and 20: mean 15, median the upper value 20, and deviation with an n − 1
  // divisor, sqrt((25 + 25) / 1) = sqrt(50).
  b->m_VisibleFibers = {0, 1, 42, -3}; // ids that name no fiber are left out
  b->CalculateStatsUsingVisibility();
  EXPECT_FLOAT_EQ(b->GetMeanFiberLength(), 15.f);
  EXPECT_FLOAT_EQ(b->GetMedianFiberLength(), 20.f);
  EXPECT_FLOAT_EQ(b->GetLengthStDev(), std::sqrt(50.f));
  EXPECT_EQ(b->GetNumFibers(), 3u);

  // A real-time bundle measures every fiber it holds: none at first, then one 3-4-5 fiber of
  // length 5.
  Bundle::Pointer rt = new Bundle(true);
  rt->CalculateStatsUsingVisibility();
  EXPECT_EQ(rt->GetNumFibers(), 0u);
  rt->GetFiberPolyData()->DeepCopy(Make({{{0, 0, 0}, {3, 4, 0}}}));
  rt->CalculateStatsUsingVisibility();
  EXPECT_EQ(rt->GetNumFibers(), 1u);
  EXPECT_FLOAT_EQ(rt->GetMeanFiberLength(), 5.f);
}

// The length sliders need the longest fiber of the whole bundle while the statistics follow the
// visible fibers.
TEST(FilteredFiberBundle, WholeMaximumLengthFollowsEveryChangeOfTheFibers)
{
  auto b = Bundle::New(Make({{{0, 0, 0}, {10, 0, 0}}, {{0, 0, 0}, {20, 0, 0}}, {{0, 0, 0}, {7, 0, 0}}}));
  EXPECT_FLOAT_EQ(b->GetWholeMaxFiberLength(), 20.f);
  // Only fiber 2 (length 7) is visible, so the visible maximum drops to 7 while the whole maximum
  // stays 20.
  b->m_VisibleFibers = {2};
  b->CalculateStatsUsingVisibility();
  EXPECT_FLOAT_EQ(b->GetMaxFiberLength(), 7.f);
  EXPECT_FLOAT_EQ(b->GetWholeMaxFiberLength(), 20.f);
  b->m_VisibleFibers.clear();
  b->CalculateStatsUsingVisibility();
  EXPECT_EQ(b->GetMaxFiberLength(), 0.f);
  EXPECT_FLOAT_EQ(b->GetWholeMaxFiberLength(), 20.f);

  struct Case
  {
    const char* change;
    std::function<void(Bundle&)> apply;
    float expected;
  };
  // The changes run in order on the same bundle, so each expected value depends on the ones
  // before; shuffling and linear resampling keep the longest fiber at 30 and 12.5.
  const Case cases[] = {
    {"replace", [](Bundle& x) { x.ReplaceFibers(Make({{{0, 0, 0}, {3, 0, 0}}, {{0, 0, 0}, {0, 30, 0}}})); }, 30.f},
    {"shuffle", [](Bundle& x) { x.Shuffle(); }, 30.f},
    {"measured",
     [](Bundle& x) {
       const double bounds[6] = {0, 1, 0, 1, 0, 1};
       // The given lengths are 1 and 12.5, so the whole maximum becomes 12.5.
       x.ReplaceMeasuredFibers(Make({{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 12.5, 0}}}), {1.f, 12.5f}, bounds, nullptr,
                               false);
     },
     12.5f},
    {"resample", [](Bundle& x) { x.ResampleLinear(0.25); }, 12.5f},
    {"poly data", [](Bundle& x) { x.SetFiberPolyData(Make({{{0, 0, 0}, {0, 0, 4}}}), true); }, 4.f},
    {"emptied", [](Bundle& x) { x.ReplaceFibers(Make({})); }, 0.f},
  };
  for (const Case& c : cases)
  {
    c.apply(*b);
    b->CalculateStatsUsingVisibility();
    EXPECT_FLOAT_EQ(b->GetWholeMaxFiberLength(), c.expected) << c.change;
  }

  // Every constructor measures; a real-time result renews it with its statistics.
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(0, 6, 0);
  lines->InsertNextCell(2);
  lines->InsertCellPoint(0);
  lines->InsertCellPoint(1);
  // A single fiber from (0, 0, 0) to (0, 6, 0), measured by the constructor as 6.
  EXPECT_FLOAT_EQ(Bundle::New(lines, points, nullptr)->GetWholeMaxFiberLength(), 6.f);
  EXPECT_EQ(Bundle::New()->GetWholeMaxFiberLength(), 0.f);
  Bundle::Pointer rt = new Bundle(true);
  // An object made with new starts with one reference and the smart pointer adds a second; this
  // drops the extra one so the bundle is freed with rt.
  rt->UnRegister();
  rt->GetFiberPolyData()->DeepCopy(Make({{{0, 0, 0}, {3, 4, 0}}, {{0, 0, 0}, {1, 0, 0}}}));
  rt->CalculateStatsUsingVisibility();
  EXPECT_FLOAT_EQ(rt->GetWholeMaxFiberLength(), 5.f);
  // Emptying points and lines leaves no fiber, so the next statistics pass sets the whole maximum
  // to 0.
  rt->GetFiberPolyData()->GetPoints()->Reset();
  rt->GetFiberPolyData()->GetLines()->Reset();
  rt->CalculateStatsUsingVisibility();
  EXPECT_EQ(rt->GetWholeMaxFiberLength(), 0.f);
}

// A fiber with a point at infinity or not a number (a damaged file) has no finite length: the
// statistics, whole and visible, are those of the other fibers.
TEST(FilteredFiberBundle, StatisticsLeaveOutFibersWithoutAFiniteLength)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct
  {
    const char* what;
    Fiber broken;
  } cases[] = {
    {"a point at infinity", {{0, 0, 0}, {inf, 0, 0}}},
    {"a point that is not a number", {{0, 0, 0}, {0, nan, 0}}},
    {"two points at infinity", {{0, 0, 0}, {0, 0, -inf}, {0, 0, -inf}}},
  };
  // Takes the base class, so the same checks serve both the normal and the real-time bundle.
  const auto expectTenAndTwenty = [](const mitk::FiberBundle& b, const char* stage) {
    EXPECT_FLOAT_EQ(b.GetMinFiberLength(), 10.f) << stage;
    EXPECT_FLOAT_EQ(b.GetMaxFiberLength(), 20.f) << stage;
    EXPECT_FLOAT_EQ(b.GetMeanFiberLength(), 15.f) << stage;
    EXPECT_FLOAT_EQ(b.GetMedianFiberLength(), 20.f) << stage;
    EXPECT_FLOAT_EQ(b.GetLengthStDev(), std::sqrt(50.f)) << stage;
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The broken fiber sits between lengths 10 and 20, so the expected statistics are those of 10
    // and 20 alone: mean 15, median 20, deviation sqrt(50).
    const std::vector<Fiber> fibers{{{0, 0, 0}, {10, 0, 0}}, c.broken, {{0, 1, 0}, {20, 1, 0}}};
    auto b = Bundle::New(Make(fibers));
    EXPECT_EQ(b->GetNumFibers(), 3u);
    EXPECT_FALSE(std::isfinite(b->GetFiberLength(1))) << "the broken fiber keeps its own length";
    expectTenAndTwenty(*b, "whole");
    EXPECT_FLOAT_EQ(b->GetWholeMaxFiberLength(), 20.f);
    b->m_VisibleFibers = {0, 1, 2};
    b->CalculateStatsUsingVisibility();
    expectTenAndTwenty(*b, "visible");
    b->m_VisibleFibers = {1};
    b->CalculateStatsUsingVisibility();
    // With only the broken fiber visible no finite length remains, so the statistics are zero.
    EXPECT_EQ(b->GetMaxFiberLength(), 0.f) << "only the broken fiber visible";
    EXPECT_EQ(b->GetLengthStDev(), 0.f) << "only the broken fiber visible";

    Bundle::Pointer rt = new Bundle(true);
    rt->UnRegister();
    rt->GetFiberPolyData()->DeepCopy(Make(fibers));
    rt->CalculateStatsUsingVisibility();
    expectTenAndTwenty(*rt, "real-time");
    EXPECT_FLOAT_EQ(rt->GetWholeMaxFiberLength(), 20.f);
  }
}

// The geometry spans x from 0 to 10, so mirroring about its centre maps x to 10 − x.
TEST(FilteredFiberBundle, MirrorAboutGeometryCentre)
{
  auto b = Bundle::New(Make({{{2, 1, 1}, {3, 1, 1}}}));
  auto geometry = mitk::Geometry3D::New();
  const float bounds[6] = {0, 10, -4, 4, 0, 2};
  geometry->SetFloatBounds(bounds);
  // Axis 3 is no axis, so the points stay where they are.
  b->MirrorFibers(geometry.GetPointer(), 3);
  EXPECT_EQ(Read(b->GetFiberPolyData())[0][0], (Point{2, 1, 1}));
  b->MirrorFibers(geometry.GetPointer(), 0);
  // x = 2 becomes 8 and x = 3 becomes 7, so the fiber's bounds now start at 7.
  EXPECT_EQ(Read(b->GetFiberPolyData())[0][0], (Point{8, 1, 1}));
  EXPECT_EQ(b->GetGeometry()->GetBounds()[0], 7.0);
  b->MirrorFibers(geometry.GetPointer(), 0);
  // Mirroring twice restores the original points.
  EXPECT_EQ(Read(b->GetFiberPolyData())[0][1], (Point{3, 1, 1}));
  // With no geometry the call is only required to return.
  b->MirrorFibers(nullptr, 0);
}

// Shuffling must reorder whole fibers and carry each point's colour along with it.
TEST(FilteredFiberBundle, ShuffleKeepsFibersAndColors)
{
  std::vector<Fiber> fibers;
  // Each fiber starts at x = i, so its first coordinate names its original index after the
  // shuffle.
  for (int i = 0; i < 300; ++i)
    fibers.push_back(Line({double(i), 0, 0}, {0, 1, 0.5 * (i % 3)}, 2 + i % 5));
  auto b = Bundle::New(Make(fibers));
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  for (const auto& f : fibers)
    for (size_t j = 0; j < f.size(); ++j)
      colors->InsertNextTuple4(static_cast<int>(f[0][0]) % 256, j, 0, 255);
  b->SetFiberColors(colors);
  b->ColorFibersByOrientation();
  // Colours are set again after the orientation coloring, so the coding before shuffling is
  // CUSTOM.
  b->SetFiberColors(colors);
  const auto points = b->GetNumberOfPoints();
  b->Shuffle();
  EXPECT_EQ(b->GetNumFibers(), 300u);
  EXPECT_EQ(b->GetNumberOfPoints(), points);
  EXPECT_EQ(b->m_Coloring, Bundle::CUSTOM);
  const auto shuffled = Read(b->GetFiberPolyData());
  std::vector<bool> seen(300, false);
  vtkIdType id = 0;
  bool moved = false;
  for (size_t k = 0; k < shuffled.size(); ++k)
  {
    const int original = static_cast<int>(shuffled[k][0][0]);
    moved = moved || original != static_cast<int>(k);
    EXPECT_FALSE(seen[original]);
    seen[original] = true;
    EXPECT_EQ(shuffled[k], fibers[original]);
    for (size_t j = 0; j < shuffled[k].size(); ++j, ++id)
      EXPECT_EQ(ColorAt(b, id), (std::array<int, 4>{original % 256, int(j), 0, 255}));
  }
  EXPECT_TRUE(moved);
  // An empty bundle only has to survive a shuffle.
  Bundle::New()->Shuffle();
}

TEST(FilteredFiberBundleColoring, EndPoints)
{
  // Fiber 0 goes from (0, 0, 0) to (0, 3, 4), unit direction (0, 0.6, 0.8), or 0, 153, 204 in
  // bytes; fiber 1 starts and ends at the same point.
  auto b = Bundle::New(Make({{{0, 0, 0}, {0, 1, 1}, {0, 3, 4}}, {{1, 1, 1}, {2, 2, 2}, {1, 1, 1}}}));
  b->ColorCodingByEndPoints();
  for (vtkIdType id = 0; id < 3; ++id)
    EXPECT_EQ(ColorAt(b, id), (std::array<int, 4>{0, 153, 204, 255}));
  // Point 4 is the middle point of fiber 1, whose end points coincide, so it is opaque black.
  EXPECT_EQ(ColorAt(b, 4), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST(FilteredFiberBundleColoring, ByArray)
{
  auto b = ThreeFibers();
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  for (float v : {1.f, 2.f, 3.f})
    values->InsertNextValue(v);
  // One value per fiber, mapped to (max − v) / (max − min): 1, 0.5 and 0 for fibers 0, 1 and 2
  // (points 0, 3 and 8).
  b->ColorFibersByArray(values);
  EXPECT_EQ(b->m_Coloring, Bundle::CUSTOM);
  EXPECT_EQ(ColorAt(b, 0), TableColor(1.0));
  EXPECT_EQ(ColorAt(b, 3), TableColor(0.5));
  EXPECT_EQ(ColorAt(b, 8), TableColor(0.0));
  // Updating without a node must keep the custom colours.
  b->UpdateColorCoding(nullptr);
  EXPECT_EQ(ColorAt(b, 3), TableColor(0.5));

  // The real range, whatever the values' size or sign.
  auto large = vtkSmartPointer<vtkFloatArray>::New();
  for (float v : {-5000.f, 1500.f, 8000.f})
    large->InsertNextValue(v);
  // (8000 − (−5000)) / 13000 = 1 for fiber 0 and 0 for fiber 2, however large the values.
  b->ColorFibersByArray(large);
  EXPECT_EQ(ColorAt(b, 0), TableColor(1.0));
  EXPECT_EQ(ColorAt(b, 8), TableColor(0.0));

  auto equal = vtkSmartPointer<vtkFloatArray>::New();
  for (float v : {4.f, 4.f, 4.f})
    equal->InsertNextValue(v);
  b->ColorFibersByArray(equal);
  // With all values equal the expected normalised value is 1 − 4 = −3.
  EXPECT_EQ(ColorAt(b, 5), TableColor(1.0 - 4.0));

  auto shortArray = vtkSmartPointer<vtkFloatArray>::New();
  shortArray->InsertNextValue(1.f);
  // One value for three fibers still leaves one colour tuple per point, 9 in all.
  b->ColorFibersByArray(shortArray);
  EXPECT_EQ(b->GetFiberColors()->GetNumberOfTuples(), 9);
}

TEST(FilteredFiberBundleColoring, HsiToRgb)
{
  // Hue 0, full saturation and intensity 1/3 must give pure red on a 0 to 255 scale, truncated to
  // 254.
  double hsi[3] = {0, 1, 1.0 / 3}, rgb[3];
  mitk::HSItoRGB(hsi, rgb);
  EXPECT_EQ(int(rgb[0]), 254);
  EXPECT_EQ(int(rgb[1]), 0);
  EXPECT_EQ(int(rgb[2]), 0);
}

namespace
{
  // A 4 x 4 x 4 anatomy with unit spacing; the voxel values follow x.
  template <typename T>
  mitk::DataNode::Pointer Anatomy(const mitk::PixelType& type, const std::vector<T>& voxels, const char* lutType)
  {
    auto image = mitk::Image::New();
    const unsigned int dims[3] = {4, 4, 4};
    // A 4 × 4 × 4 volume of the given pixel type; voxels must hold 64 values of T.
    image->Initialize(type, 3, dims);
    {
      // The accessor lives only in this block, so its write access ends before the image is used.
      mitk::ImageWriteAccessor access(image);
      std::memcpy(access.GetData(), voxels.data(), voxels.size() * sizeof(T));
    }
    auto node = mitk::DataNode::New();
    node->SetData(image);
    auto lut = mitk::LookupTable::New();
    lut->SetType(std::string(lutType));
    node->SetProperty("LookupTable", mitk::LookupTableProperty::New(lut));
    mitk::LevelWindow lw;
    // A level window spanning the whole 0 to 255 range.
    lw.SetRangeMinMax(0, 255);
    lw.SetWindowBounds(0, 255);
    node->SetProperty("levelwindow", mitk::LevelWindowProperty::New(lw));
    return node;
  }
} // namespace

TEST(FilteredFiberBundleColoring, FromRgbAnatomy)
{
  std::vector<unsigned char> voxels(64 * 3, 0);
  auto set = [&](int x, int y, int z, int r, int g, int b) {
    // x runs fastest, then y, then z, three bytes per voxel.
    unsigned char* v = &voxels[3 * (x + 4 * (y + 4 * z))];
    v[0] = r;
    v[1] = g;
    v[2] = b;
  };
  set(0, 0, 0, 255, 0, 0);
  set(1, 0, 0, 200, 100, 50);
  set(2, 0, 0, 128, 128, 128);
  auto node = Anatomy(mitk::MakePixelType<itk::RGBPixel<unsigned char>>(), voxels, "Grayscale");
  // (1.2, 0, 0) reads voxel x = 1, (2, 0.4, 0) reads voxel x = 2, and (9, 9, 9) lies outside the
  // volume.
  auto b = Bundle::New(Make({{{0, 0, 0}, {1.2, 0, 0}, {2, 0.4, 0}, {9, 9, 9}}}));
  b->ColorFromAnat(node);
  EXPECT_EQ(b->m_Coloring, Bundle::ANATOMY);
  EXPECT_EQ(ColorAt(b, 0), (std::array<int, 4>{254, 0, 0, 255}));
  EXPECT_EQ(ColorAt(b, 1), (std::array<int, 4>{200, 100, 50, 255}));
  EXPECT_EQ(ColorAt(b, 2), (std::array<int, 4>{128, 128, 128, 255}));
  // A point outside the volume gets all-zero bytes, alpha included.
  EXPECT_EQ(ColorAt(b, 3), (std::array<int, 4>{0, 0, 0, 0}));

  mitk::LevelWindow zero;
  zero.SetRangeMinMax(0, 255);
  // A window of zero width at 10 leaves no intensity, so the colour is black.
  zero.SetWindowBounds(10, 10);
  node->SetProperty("levelwindow", mitk::LevelWindowProperty::New(zero));
  b->ColorFromAnat(node);
  EXPECT_EQ(ColorAt(b, 1)[0], 0); // no intensity: black
}

TEST(FilteredFiberBundleColoring, FromScalarAnatomy)
{
  std::vector<short> voxels(64);
  for (int i = 0; i < 64; ++i)
    voxels[i] = static_cast<short>((i % 4) * 85); // 0, 85, 170, 255 along x
  auto node = Anatomy(mitk::MakeScalarPixelType<short>(), voxels, "Grayscale");
  // Voxel x = 0 holds 0 and x = 3 holds 255; (−7, 0, 0) lies outside and NaN reads nothing.
  auto b = Bundle::New(Make({{{0, 0, 0}, {3, 0, 0}, {-7, 0, 0}, {std::nan(""), 0, 0}}}));
  b->ColorFromAnat(node);
  EXPECT_EQ(b->m_Coloring, Bundle::ANATOMY);
  // A grayscale table is replaced by the jet table spread over the level window.
  auto jet = mitk::LookupTable::New();
  jet->SetType(mitk::LookupTable::JET);
  vtkLookupTable* table = jet->GetVtkLookupTable();
  const int n = static_cast<int>(table->GetNumberOfTableValues());
  auto entry = [&](int i) {
    const unsigned char* e = table->GetPointer(i);
    return std::array<int, 4>{e[0], e[1], e[2], e[3]};
  };
  EXPECT_EQ(ColorAt(b, 0), entry(0));
  EXPECT_EQ(ColorAt(b, 1), entry(n - 1));
  // Points outside the image or at NaN are opaque black here, unlike the transparent black of the
  // RGB case.
  EXPECT_EQ(ColorAt(b, 2), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(ColorAt(b, 3), (std::array<int, 4>{0, 0, 0, 255}));

  // A level window of zero width maps every voxel to the first entry.
  mitk::LevelWindow zero;
  zero.SetRangeMinMax(0, 255);
  zero.SetWindowBounds(100, 100);
  node->SetProperty("levelwindow", mitk::LevelWindowProperty::New(zero));
  b->ColorFromAnat(node);
  EXPECT_EQ(ColorAt(b, 0), entry(0));
  EXPECT_EQ(ColorAt(b, 1), entry(0));

  // Without a lookup table nothing changes, not even the coding.
  auto bare = mitk::DataNode::New();
  // The same image but no LookupTable property on the node.
  bare->SetData(node->GetData());
  b->ColorFibersByOrientation();
  b->ColorFromAnat(bare);
  b->ColorFromAnat(nullptr);
  EXPECT_EQ(b->m_Coloring, Bundle::ORIENTATION);
}

TEST(FilteredFiberBundleColoring, ApplyColorCodingRecordsItOnTheNode)
{
  auto b = ThreeFibers();
  auto node = mitk::DataNode::New();
  node->SetData(b);
  node->SetColor(1.0f, 0.5f, 0.0f);
  // A uniform coding takes the node colour: (1, 0.5, 0) becomes 255, 127, 0 after truncation.
  b->ApplyColorCoding(node, nullptr, Bundle::UNIFORM);
  int coding = -1;
  EXPECT_TRUE(node->GetIntProperty("ColorCoding", coding));
  // The node records the coding as an int, 4 for UNIFORM.
  EXPECT_EQ(coding, 4);
  EXPECT_EQ(ColorAt(b, 0), (std::array<int, 4>{255, 127, 0, 255}));
  b->ApplyColorCoding(node, nullptr, Bundle::CUSTOM);
  EXPECT_TRUE(node->GetIntProperty("ColorCoding", coding));
  EXPECT_EQ(coding, 5);
  // CUSTOM is recorded on the node as 5 but does not recolour, so the bundle keeps UNIFORM.
  EXPECT_EQ(b->m_Coloring, Bundle::UNIFORM);
  b->ApplyColorCoding(node, nullptr, Bundle::END_POINTS);
  EXPECT_EQ(b->m_Coloring, Bundle::END_POINTS);
}

TEST(FiberBundleColoring, ScalarMapStaysInsideTheImage)
{
  auto image = mitk::Image::New();
  const unsigned int dims[3] = {2, 2, 2};
  // A 2 × 2 × 2 volume whose values alternate 0 and 7 along x.
  image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
  {
    mitk::ImageWriteAccessor access(image);
    auto* v = static_cast<unsigned char*>(access.GetData());
    for (int i = 0; i < 8; ++i)
      v[i] = i % 2 ? 7 : 0;
  }
  // A plain FiberBundle: points at x = 0 and x = 1, one far outside and one at NaN.
  auto b = mitk::FiberBundle::New(Make({{{0, 0, 0}, {1, 0, 0}, {500, -300, 1e9}, {std::nan(""), 0, 0}}}));
  b->ColorFibersByScalarMap(image, false, false);
  EXPECT_EQ(ColorAt(b, 0), TableColor(1.0)); // voxel 0: F = 0, colour of 1
  EXPECT_EQ(ColorAt(b, 1), TableColor(0.0)); // nonzero voxel: F = 1
  EXPECT_EQ(ColorAt(b, 2), TableColor(0.0)); // clamped to the last voxel (x = 1)
  EXPECT_EQ(ColorAt(b, 3), TableColor(1.0)); // NaN: voxel 0
  // With both flags set, point 0 on a zero voxel becomes transparent while point 1 on a nonzero
  // voxel keeps alpha 255.
  b->ColorFibersByScalarMap(image, true, true);
  EXPECT_EQ(ColorAt(b, 1)[3], 255);
  EXPECT_EQ(ColorAt(b, 0)[3], 0);
}
