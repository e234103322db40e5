// Selection of the fiber pieces that a slice view uploads.
#include "TestFibers.h"

#include <FiberMapperSupport.h>

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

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
