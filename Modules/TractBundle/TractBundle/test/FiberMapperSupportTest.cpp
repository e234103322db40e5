// Selection of the fiber pieces that a slice view uploads.
#include "TestFibers.h"

#include <FiberMapperSupport.h>

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <limits>
#include <string>

namespace
{
  using TestFibers::Fiber;

  // The plane z = 5 with the given slab half-width.
  std::vector<Fiber> PiecesNearZ5(const std::vector<Fiber>& fibers, float thickness)
  {
    auto source = TestFibers::Make(fibers);
    const float plane[4] = {0, 0, 1, 5};
    return TestFibers::Read(Orvek::Fiber::FiberPiecesInSlab(*source, plane, thickness));
  }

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
    SCOPED_TRACE(c.name);
    const std::vector<Fiber> pieces = PiecesNearZ5(c.fibers, 1.0f);
    EXPECT_EQ(pieces, c.expected) << Describe(pieces);
  }
}

TEST(FiberPiecesInSlab, FollowsTheSlabWidthAndCopiesColoursAndPrecision)
{
  const std::vector<Fiber> fibers = {{{0, 0, 2.5}, {1, 0, 2.5}}, {{0, 1, 7}, {1, 1, 7}}};
  EXPECT_TRUE(PiecesNearZ5(fibers, 1.0f).empty());
  EXPECT_EQ(PiecesNearZ5(fibers, 3.0f).size(), 2u);

  auto source = TestFibers::Make({{{0, 0, 0}, {0, 0, 1}}, {{1, 0, 4}, {1, 0, 6}, {1, 0, 20}}});
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  colors->SetName("FIBER_COLORS");
  for (unsigned char i = 0; i < 5; ++i)
  {
    const unsigned char rgba[4] = {i, static_cast<unsigned char>(10 * i), 7, 255};
    colors->InsertNextTypedTuple(rgba);
  }
  source->GetPointData()->AddArray(colors);
  const float plane[4] = {0, 0, 1, 5};
  auto pieces = Orvek::Fiber::FiberPiecesInSlab(*source, plane, 1.0f);
  ASSERT_EQ(pieces->GetNumberOfPoints(), 3);
  EXPECT_EQ(pieces->GetPoints()->GetDataType(), source->GetPoints()->GetDataType());
  auto* copied = vtkUnsignedCharArray::SafeDownCast(pieces->GetPointData()->GetAbstractArray("FIBER_COLORS"));
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->GetNumberOfTuples(), 3);
  for (vtkIdType i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(copied->GetTypedComponent(i, c), colors->GetTypedComponent(i + 2, c)) << i << " " << c;

  // Without a colour array of one tuple per point, none is made up.
  source->GetPointData()->RemoveArray("FIBER_COLORS");
  pieces = Orvek::Fiber::FiberPiecesInSlab(*source, plane, 1.0f);
  EXPECT_EQ(pieces->GetPointData()->GetAbstractArray("FIBER_COLORS"), nullptr);
  EXPECT_EQ(pieces->GetNumberOfPoints(), 3);
}

namespace
{
  // The point-id pairs of every segment of the poly data's lines, in cell order.
  Orvek::Fiber::SegmentIndexList AllSegments(vtkPolyData& polyData)
  {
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
    Orvek::Fiber::SegmentIndexList out{7, 7, 7};
    Orvek::Fiber::SegmentsInSlab(*polyData.GetPoints(), pairs, plane, thickness, out);
    return out;
  }

  using Pairs = std::vector<unsigned int>;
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
      SCOPED_TRACE("set " + std::to_string(s) + ", thickness " + std::to_string(thickness));
      auto source = TestFibers::Make(sets[s]);
      const float plane[4] = {0, 0, 1, 5};
      const Orvek::Fiber::SegmentIndexList kept = SegmentsNearZ5(*source, AllSegments(*source), thickness);
      auto joined = vtkSmartPointer<vtkPolyData>::New();
      joined->SetPoints(source->GetPoints());
      joined->SetLines(vtkSmartPointer<vtkCellArray>::New());
      Orvek::Fiber::SegmentsToLines(kept, *joined->GetLines());
      EXPECT_EQ(TestFibers::Read(joined),
                TestFibers::Read(Orvek::Fiber::FiberPiecesInSlab(*source, plane, thickness)));
    }
}

TEST(SegmentsInSlab, ReadsOnlyTheGivenPairsAndDropsBadOnes)
{
  // Three fibers in the plane: 0-1-2, 3-4, 5-6; only some of their segments are visible.
  auto source = TestFibers::Make({{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}}, {{0, 1, 5}, {1, 1, 5}}, {{0, 2, 9}, {1, 2, 9}}});
  struct Case
  {
    const char* name;
    Pairs given;
    float thickness;
    Pairs expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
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
  EXPECT_TRUE(AsPairs(SegmentsNearZ5(*source, tiled, 1.0f)) == expected);

  // Points held as doubles are read as such.
  auto doubles = vtkSmartPointer<vtkPoints>::New();
  doubles->SetDataTypeToDouble();
  for (vtkIdType i = 0; i < source->GetNumberOfPoints(); ++i)
    doubles->InsertNextPoint(source->GetPoint(i));
  ASSERT_EQ(doubles->GetDataType(), VTK_DOUBLE);
  source->SetPoints(doubles);
  EXPECT_EQ(AsPairs(SegmentsNearZ5(*source, AllSegments(*source), 1.0f)), (Pairs{0, 1, 1, 2, 3, 4}));
}
