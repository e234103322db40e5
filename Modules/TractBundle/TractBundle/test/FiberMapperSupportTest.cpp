// Selection of the fiber pieces that a slice view uploads.
#include "TestFibers.h"

#include <FiberMapperSupport.h>

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace
{
  using TestFibers::Fiber;

  // The plane z = 5 with the given slab half-width.
  std::vector<Fiber> PiecesNearZ5(const std::vector<Fiber>& fibers, float thickness)
  {
    // The plane's four numbers are the normal (0, 0, 1) and the offset 5 named above; Read turns
    // the returned poly data back into point lists, so pieces compare directly with a case's
    // expected fibers.
    auto source = TestFibers::Make(fibers);
    const float plane[4] = {0, 0, 1, 5};
    return TestFibers::Read(Orvek::Fiber::FiberPiecesInSlab(*source, plane, thickness));
  }

  // Each fiber is printed as a bracket of parenthesised point triples, so a failed comparison
  // shows the pieces that were actually returned.
  std::string Describe(const std::vector<Fiber>& fibers)
  {
    std::string text;
    for (const Fiber& f : fibers)
    {
      text += "[";
      for (const auto& p : f)
        text += "(" + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + ")";
      text += "]";
    }
    return text;
  }
}

TEST(FiberPiecesInSlab, KeepsEverySegmentThatCanReachTheSlab)
{
  struct Case
  {
    const char* name;
    std::vector<Fiber> fibers;
    std::vector<Fiber> expected;
  };
  // All cases use half-width 1. A segment is kept when either end lies in the slab or it crosses
  // the plane, and kept segments in a row join into one piece. In "leaves and comes back", 5→8 is
  // kept, 8→9 and 9→8 are not, and 8→5 is kept, so two pieces result. A fiber with no segment
  // gives none.
  const std::vector<Case> cases = {
    {"inside", {{{0, 0, 5}, {1, 0, 5}, {2, 0, 5.5}}}, {{{0, 0, 5}, {1, 0, 5}, {2, 0, 5.5}}}},
    {"far away", {{{0, 0, 8}, {1, 0, 9}, {2, 0, 20}}}, {}},
    // Both points are 4 mm from the plane, on either side.
    {"crossing", {{{0, 0, 0}, {0, 0, 1}, {0, 0, 9}, {0, 0, 10}}}, {{{0, 0, 1}, {0, 0, 9}}}},
    {"one end in the slab", {{{0, 0, 5.5}, {0, 0, 8}, {0, 0, 12}}}, {{{0, 0, 5.5}, {0, 0, 8}}}},
    {"leaves and comes back",
     {{{0, 0, 5}, {1, 0, 8}, {2, 0, 9}, {3, 0, 8}, {4, 0, 5}}},
     {{{0, 0, 5}, {1, 0, 8}}, {{3, 0, 8}, {4, 0, 5}}}},
    {"single point", {{{0, 0, 5}}}, {}},
    {"empty", {}, {}},
  };
  for (const Case& c : cases)
  {
    // Labels any failure inside this iteration with the case name.
    SCOPED_TRACE(c.name);
    const std::vector<Fiber> pieces = PiecesNearZ5(c.fibers, 1.0f);
    EXPECT_EQ(pieces, c.expected) << Describe(pieces);
  }
}

TEST(FiberPiecesInSlab, FollowsTheSlabWidthAndCopiesColoursAndPrecision)
{
  // The flat fibers lie 2.5 and 2 from the plane. Both are outside a half-width of 1 and both are
  // inside a half-width of 3.
  const std::vector<Fiber> fibers = {{{0, 0, 2.5}, {1, 0, 2.5}}, {{0, 1, 7}, {1, 1, 7}}};
  EXPECT_TRUE(PiecesNearZ5(fibers, 1.0f).empty());
  EXPECT_EQ(PiecesNearZ5(fibers, 3.0f).size(), 2u);

  // The first fiber (z 0 to 1) never reaches z 4..6. In the second fiber, 4→6 lies in the slab and
  // 6→20 starts in it, so its three points 2, 3 and 4 are the only output.
  auto source = TestFibers::Make({{{0, 0, 0}, {0, 0, 1}}, {{1, 0, 4}, {1, 0, 6}, {1, 0, 20}}});
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  colors->SetName("FIBER_COLORS");
  // Five RGBA tuples, one per source point, each distinct, so every copied colour can be traced to
  // its source index.
  for (unsigned char i = 0; i < 5; ++i)
  {
    const unsigned char rgba[4] = {i, static_cast<unsigned char>(10 * i), 7, 255};
    colors->InsertNextTypedTuple(rgba);
  }
  source->GetPointData()->AddArray(colors);
  const float plane[4] = {0, 0, 1, 5};
  auto pieces = Orvek::Fiber::FiberPiecesInSlab(*source, plane, 1.0f);
  ASSERT_EQ(pieces->GetNumberOfPoints(), 3);
  // The pieces keep the source's point precision, float or double, rather than converting it.
  EXPECT_EQ(pieces->GetPoints()->GetDataType(), source->GetPoints()->GetDataType());
  auto* copied = vtkUnsignedCharArray::SafeDownCast(pieces->GetPointData()->GetAbstractArray("FIBER_COLORS"));
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->GetNumberOfTuples(), 3);
  // Piece point i is source point i + 2, because the first fiber contributes no point.
  for (vtkIdType i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(copied->GetTypedComponent(i, c), colors->GetTypedComponent(i + 2, c)) << i << " " << c;

  // Without a colour array of one tuple per point, none is made up.
  source->GetPointData()->RemoveArray("FIBER_COLORS");
  pieces = Orvek::Fiber::FiberPiecesInSlab(*source, plane, 1.0f);
  EXPECT_EQ(pieces->GetPointData()->GetAbstractArray("FIBER_COLORS"), nullptr);
  // Dropping the colour array leaves the geometry unchanged.
  EXPECT_EQ(pieces->GetNumberOfPoints(), 3);
}

namespace
{
  // The point-id pairs of every segment of the poly data's lines, in cell order.
  Orvek::Fiber::SegmentIndexList AllSegments(vtkPolyData& polyData)
  {
    // A line cell of count ids gives count − 1 pairs, stored flat as two entries each, so a
    // one-point cell adds nothing. Ids are narrowed to unsigned int.
    Orvek::Fiber::SegmentIndexList pairs;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* lines = polyData.GetLines();
    for (lines->InitTraversal(); lines->GetNextCell(count, ids);)
      for (vtkIdType k = 0; k + 1 < count; ++k)
      {
        pairs.push_back(static_cast<unsigned int>(ids[k]));
        pairs.push_back(static_cast<unsigned int>(ids[k + 1]));
      }
    return pairs;
  }

  Orvek::Fiber::SegmentIndexList SegmentsNearZ5(vtkPolyData& polyData, const Orvek::Fiber::SegmentIndexList& pairs,
                                                float thickness)
  {
    const float plane[4] = {0, 0, 1, 5};
    // Seeded with stray entries. The exact comparisons in the callers only pass if SegmentsInSlab
    // replaces what out already held.
    Orvek::Fiber::SegmentIndexList out{7, 7, 7};
    Orvek::Fiber::SegmentsInSlab(*polyData.GetPoints(), pairs, plane, thickness, out);
    return out;
  }

  using Pairs = std::vector<unsigned int>;
  // Converted to std::vector<unsigned int> so gtest can compare and print it.
  Pairs AsPairs(const Orvek::Fiber::SegmentIndexList& list) { return Pairs(list.begin(), list.end()); }
}

TEST(SegmentsInSlab, KeepsTheSegmentsThatTheSlabPiecesHold)
{
  // Every fiber set of the pieces' table, at several widths: the kept segments, joined into
  // lines, are the pieces of the slab.
  const std::vector<std::vector<Fiber>> sets = {
    {{{0, 0, 5}, {1, 0, 5}, {2, 0, 5.5}}},
    {{{0, 0, 8}, {1, 0, 9}, {2, 0, 20}}},
    {{{0, 0, 0}, {0, 0, 1}, {0, 0, 9}, {0, 0, 10}}},
    {{{0, 0, 5.5}, {0, 0, 8}, {0, 0, 12}}, {{0, 1, 2.5}, {1, 1, 2.5}}, {{0, 1, 7}, {1, 1, 7}}},
    {{{0, 0, 5}, {1, 0, 8}, {2, 0, 9}, {3, 0, 8}, {4, 0, 5}}},
    {{{0, 0, 5}}},
  };
  for (std::size_t s = 0; s < sets.size(); ++s)
    for (float thickness : {0.0f, 1.0f, 3.0f})
    {
      // The trace names the set and the width, since every combination runs in one loop.
      SCOPED_TRACE("set " + std::to_string(s) + ", thickness " + std::to_string(thickness));
      auto source = TestFibers::Make(sets[s]);
      const float plane[4] = {0, 0, 1, 5};
      const Orvek::Fiber::SegmentIndexList kept = SegmentsNearZ5(*source, AllSegments(*source), thickness);
      // joined shares the source's points and starts with an empty cell array, which
      // SegmentsToLines fills from the kept pairs.
      auto joined = vtkSmartPointer<vtkPolyData>::New();
      joined->SetPoints(source->GetPoints());
      joined->SetLines(vtkSmartPointer<vtkCellArray>::New());
      Orvek::Fiber::SegmentsToLines(kept, *joined->GetLines());
      // This equality ties the two selections together: relinking the kept segments must reproduce
      // FiberPiecesInSlab exactly, down to where pieces split.
      EXPECT_EQ(TestFibers::Read(joined),
                TestFibers::Read(Orvek::Fiber::FiberPiecesInSlab(*source, plane, thickness)));
    }
}

TEST(SegmentsInSlab, ReadsOnlyTheGivenPairsAndDropsBadOnes)
{
  // Three fibers in the plane: 0-1-2, 3-4, 5-6; only some of their segments are visible.
  auto source = TestFibers::Make({{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}}, {{0, 1, 5}, {1, 1, 5}}, {{0, 2, 9}, {1, 2, 9}}});
  // given is a flat list of point-id pairs; expected is the subset SegmentsInSlab must return, in
  // the same order.
  struct Case
  {
    const char* name;
    Pairs given;
    float thickness;
    Pairs expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The source has points 0–6, and 5–6 sits 4 from the plane. So any pair naming 7 is dropped, a
  // trailing unpaired id is ignored, and 5–6 goes at width 1. With a NaN or infinite width, every
  // valid given pair is kept.
  const std::vector<Case> cases = {
    {"visible subset", {3, 4, 5, 6}, 1.0f, {3, 4}},
    {"order kept", {1, 2, 0, 1}, 1.0f, {1, 2, 0, 1}},
    {"point past the end", {0, 1, 6, 7, 7, 1, 3, 4}, 1.0f, {0, 1, 3, 4}},
    {"odd last index", {0, 1, 3}, 1.0f, {0, 1}},
    {"nothing visible", {}, 1.0f, {}},
    {"thickness not finite", {0, 1, 5, 6}, nan, {0, 1, 5, 6}},
    {"infinite thickness", {0, 1, 5, 6}, std::numeric_limits<float>::infinity(), {0, 1, 5, 6}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Orvek::Fiber::SegmentIndexList given(c.given.begin(), c.given.end());
    EXPECT_EQ(AsPairs(SegmentsNearZ5(*source, given, c.thickness)), c.expected);
  }

  // A list long enough to be cut in parallel keeps its order across the chunks.
  Orvek::Fiber::SegmentIndexList tiled;
  // The pattern repeats 400000 times, 2.4 million entries. Every third block keeps only 0–1,
  // dropping 5–6 as too far and 6–7 as out of range; the other blocks keep 3–4 and 1–2.
  Pairs expected;
  for (int k = 0; k < 400000; ++k)
    if (k % 3 == 0)
    {
      tiled.insert(tiled.end(), {0, 1, 5, 6, 6, 7});
      expected.insert(expected.end(), {0, 1});
    }
    else
    {
      tiled.insert(tiled.end(), {3, 4, 5, 6, 1, 2});
      expected.insert(expected.end(), {3, 4, 1, 2});
    }
  // Compared inside EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print millions of
  // ids.
  EXPECT_TRUE(AsPairs(SegmentsNearZ5(*source, tiled, 1.0f)) == expected);

  // Points held as doubles are read as such.
  auto doubles = vtkSmartPointer<vtkPoints>::New();
  doubles->SetDataTypeToDouble();
  for (vtkIdType i = 0; i < source->GetNumberOfPoints(); ++i)
    doubles->InsertNextPoint(source->GetPoint(i));
  ASSERT_EQ(doubles->GetDataType(), VTK_DOUBLE);
  source->SetPoints(doubles);
  // With double points the result is the same as with floats: 0–1, 1–2 and 3–4 lie on the plane,
  // and 5–6 is dropped.
  EXPECT_EQ(AsPairs(SegmentsNearZ5(*source, AllSegments(*source), 1.0f)), (Pairs{0, 1, 1, 2, 3, 4}));
}

namespace
{
  // The segments that SegmentsInSlab keeps of the fibers of the sets in turn: what a slice view
  // drew before it drew strips.
  Orvek::Fiber::SegmentIndexList SlabSegmentsOf(vtkPolyData& polyData, const std::vector<std::vector<std::uint64_t>>& sets,
                                                const float plane[4], float thickness)
  {
    // Each set's bit words add their fibers' segment pairs in set order, so a fiber in two sets is
    // added twice. One SegmentsInSlab call then filters the combined list.
    Orvek::Fiber::SegmentIndexList all, kept;
    for (const auto& words : sets)
      Orvek::Fiber::AppendSegmentIndices(&polyData, words.data(), words.size(), all);
    Orvek::Fiber::SegmentsInSlab(*polyData.GetPoints(), all, plane, thickness, kept);
    return kept;
  }
}

TEST(SlabStripCache, DrawsTheSegmentsThatReachTheSlabWhateverItSawBefore)
{
  // Walks through the slabs; one cache follows visible sets, planes, widths and a change of the
  // points, and always draws what SegmentsInSlab keeps, in the same order.
  std::mt19937 random(7);
  // 10000 random walks of 30 points each, starting in [0, 20)³, with each coordinate moving by up
  // to ±1.5 per step.
  std::uniform_real_distribution<double> start(0, 20), step(-1.5, 1.5);
  std::vector<Fiber> walks(10000);
  for (Fiber& fiber : walks)
  {
    Fiber::value_type p = {start(random), start(random), start(random)};
    for (int i = 0; i < 30; ++i)
    {
      fiber.push_back(p);
      for (double& v : p)
        v += step(random);
    }
  }
  walks[5].resize(1); // one point: no strip
  walks[6].clear();   // no point
  walks[7][4][2] = std::numeric_limits<double>::quiet_NaN(); // a point of no distance
  auto polyData = TestFibers::Make(walks);
  // One bit per fiber, rounded up to whole 64-bit words: (10000 + 63) / 64 = 157.
  const std::size_t numWords = (walks.size() + 63) / 64;
  // Bit f is set when f % every == offset. For example, subset(3, 1) marks fibers 1, 4, 7 and so
  // on.
  const auto subset = [&](int every, int offset) {
    std::vector<std::uint64_t> words(numWords, 0);
    for (std::size_t f = 0; f < walks.size(); ++f)
      if (static_cast<int>(f % static_cast<std::size_t>(every)) == offset)
        words[f / 64] |= std::uint64_t(1) << (f % 64);
    return words;
  };
  struct Case
  {
    const char* name;
    std::vector<std::vector<std::uint64_t>> sets;
    float plane[4];
    float thickness;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cases change sets, overlap, width (0, 0.25 and NaN) and plane, one oblique with unit
  // normal (0.6, 0.8, 0). "short set" has three all-ones words, covering only fibers 0–191.
  const std::vector<Case> cases = {
    {"every fiber, axial", {subset(1, 0)}, {0, 0, 1, 10}, 1.0f},
    {"a third", {subset(3, 0)}, {0, 0, 1, 10}, 1.0f},
    {"another third, partly new", {subset(3, 1)}, {0, 0, 1, 10}, 1.0f},
    {"two overlapping groups", {subset(2, 0), subset(3, 0)}, {0, 0, 1, 10}, 1.0f},
    {"nothing", {}, {0, 0, 1, 10}, 1.0f},
    {"empty set", {std::vector<std::uint64_t>(numWords, 0)}, {0, 0, 1, 10}, 1.0f},
    {"thinner slab", {subset(2, 1)}, {0, 0, 1, 10}, 0.25f},
    {"thickness 0", {subset(2, 1)}, {0, 0, 1, 10}, 0.0f},
    {"thickness not finite", {subset(5, 2)}, {0, 0, 1, 10}, nan},
    {"oblique plane", {subset(1, 0)}, {0.6f, 0.8f, 0, 11}, 2.0f},
    {"short set", {std::vector<std::uint64_t>(3, ~std::uint64_t(0))}, {0, 1, 0, 8}, 1.0f},
  };
  // One cache serves every case in turn. runs and boxes are built once here from the starting
  // points.
  Orvek::Fiber::SlabStripCache cache;
  Orvek::Fiber::ConsecutiveRuns runs;
  Orvek::Fiber::FiberBoxes boxes;
  runs.Update(polyData);
  boxes.Update(polyData);
  Orvek::Fiber::FiberStrips strips;
  Orvek::Fiber::SegmentIndexList drawn;
  // FiberWords point into c.sets, which outlives the call. After a successful Cut the strips are
  // flattened back to pairs and must match the reference in content and order. Every strip must
  // also hold at least two points.
  const auto check = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    std::vector<Orvek::Fiber::FiberWords> sets;
    for (const auto& words : c.sets)
      sets.push_back({words.data(), words.size()});
    // Refreshed before each Cut, so moved points or points swapped for doubles give new bounds.
    boxes.Update(polyData);
    ASSERT_TRUE(cache.Cut(*polyData, runs, boxes, c.plane, c.thickness, sets, strips));
    strips.ToSegments(drawn);
    EXPECT_TRUE(AsPairs(drawn) == AsPairs(SlabSegmentsOf(*polyData, c.sets, c.plane, c.thickness)));
    for (int count : strips.counts)
      EXPECT_GE(count, 2);
  };
  // In the second pass, every case meets a cache already filled by all the cases before it.
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases)
      check(c);
  // Moved points: the pieces are found again.
  auto* xyz = vtkFloatArray::SafeDownCast(polyData->GetPoints()->GetData());
  ASSERT_NE(xyz, nullptr);
  for (vtkIdType k = 0; k < xyz->GetNumberOfValues(); k += 3)
    xyz->SetValue(k + 2, xyz->GetValue(k + 2) + 0.7f);
  xyz->Modified();
  check(cases[0]);
  // Points held as doubles.
  auto doubles = vtkSmartPointer<vtkPoints>::New();
  doubles->SetDataTypeToDouble();
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
    doubles->InsertNextPoint(polyData->GetPoint(i));
  polyData->SetPoints(doubles);
  check(cases[1]);

  // A fiber whose ids are not consecutive cannot be drawn as a strip.
  auto scattered = TestFibers::Make({{{0, 0, 10}, {1, 0, 10}, {2, 0, 10}}});
  const vtkIdType ids[3] = {2, 0, 1};
  scattered->GetLines()->ReplaceCellAtId(0, 3, ids);
  runs.Update(scattered);
  boxes.Update(scattered);
  const std::vector<std::uint64_t> one = {1};
  const float plane[4] = {0, 0, 1, 10};
  EXPECT_FALSE(cache.Cut(*scattered, runs, boxes, plane, 1.0f, {{one.data(), one.size()}}, strips));
  EXPECT_EQ(strips.Size(), 0u);
}

TEST(FiberBoxes, HoldTheBoundsOfEachFiberInFloats)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Four fibers: two points, one point, none, and one with a NaN coordinate.
  auto polyData = TestFibers::Make({{{0, 1, 2}, {3, -4, 5}}, {{0.1, 0.2, 0.3}}, {}, {{1, 1, 1}, {nan, 0, 0}}});
  // Points held as doubles: the fiber of 0.1, 0.2, 0.3 has bounds that no float holds.
  auto doubles = vtkSmartPointer<vtkPoints>::New();
  doubles->SetDataTypeToDouble();
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
    doubles->InsertNextPoint(polyData->GetPoint(i));
  doubles->SetPoint(2, 0.1, 0.2, 0.3);
  polyData->SetPoints(doubles);
  Orvek::Fiber::FiberBoxes boxes;
  boxes.Update(polyData);
  // Size counts every fiber, empty ones included. Data holds six floats per fiber, min then max
  // for x, y and z, so the first box is 0, 3, −4, 1, 2, 5.
  ASSERT_EQ(boxes.Size(), 4u);
  const float* b = boxes.Data();
  EXPECT_EQ(std::vector<float>(b, b + 6), (std::vector<float>{0, 3, -4, 1, 2, 5}));
  // The second fiber's box starts at float 6. Each low/high pair must be two neighbouring floats
  // that bracket the double value.
  for (int k = 0; k < 3; ++k)
  {
    const double v = 0.1 * (k + 1);
    EXPECT_LE(static_cast<double>(b[6 + 2 * k]), v);
    EXPECT_GE(static_cast<double>(b[6 + 2 * k + 1]), v);
    EXPECT_EQ(std::nextafter(b[6 + 2 * k], 1.0f), b[6 + 2 * k + 1]) << "the nearest floats around " << v;
  }
  // The empty fiber's box starts at float 12, and its minimum lies above its maximum.
  EXPECT_GT(b[12], b[13]) << "a fiber without points has empty bounds";
  // A single NaN coordinate makes all six bounds of the fourth box NaN.
  for (int k = 0; k < 6; ++k)
    EXPECT_TRUE(std::isnan(b[18 + k])) << k;

  // Moved points are read again.
  doubles->SetPoint(0, -7, 1, 2);
  // After Modified, Update reads the points again, so the first box's x minimum becomes −7.
  doubles->Modified();
  boxes.Update(polyData);
  EXPECT_EQ(boxes.Data()[0], -7.0f);
}
