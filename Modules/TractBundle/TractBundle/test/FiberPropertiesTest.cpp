/*
 * These tests cover per-fiber float properties held as cell arrays. FillPropertiesFromPolydata
 * writes array names into ten 20-byte slots, putting a component count after a multi-valued name,
 * and returns the number of floats per fiber. NbFloatsForProperties gives the same count, and
 * AppendPropertiesToVector appends one fiber's values in slot order. PropertiesHelperToReadTrk
 * reads slots and saved values back into cell arrays. CopyPropertiesSettings prepares matching
 * target arrays, which PropertiesHelperToWriteTrk then fills one chosen fiber at a time.
 */
#include "TestFibers.h"

#include <FiberProperties.h>

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>

#include <cstring>

using namespace TestFibers;
using namespace Orvek::Fiber;

namespace
{
  // Tuple t, component c holds base + 10t + c. With base 10 and three components, tuple 0 is 10,
  // 11, 12.
  vtkSmartPointer<vtkFloatArray> AddArray(vtkPolyData* pd, const char* name, int components, int tuples, float base)
  {
    auto a = vtkSmartPointer<vtkFloatArray>::New();
    a->SetName(name);
    a->SetNumberOfComponents(components);
    for (int t = 0; t < tuples; ++t)
      for (int c = 0; c < components; ++c)
        a->InsertNextValue(base + 10 * t + c);
    pd->GetCellData()->AddArray(a);
    return a;
  }

  struct Slots
  {
    char s[10][20];
    // Zero-filled, so unused slots read as empty strings.
    Slots() { std::memset(s, 0, sizeof(s)); }
  };
} // namespace

TEST(FiberProperties, SlotsAndValuesRoundTrip)
{
  auto pd = Make({{{0, 0, 0}}, {{1, 1, 1}}});
  AddArray(pd, "FA", 1, 2, 0.4f);
  AddArray(pd, "RGB", 3, 2, 10);
  Slots slots;
  EXPECT_EQ(FillPropertiesFromPolydata(pd, slots.s), 4u);
  EXPECT_STREQ(slots.s[0], "FA");
  EXPECT_STREQ(slots.s[1], "RGB");
  // "RGB", its zero byte, then the count '3' at byte 4. The two unused slots stay empty.
  EXPECT_EQ(slots.s[1][4], '3');
  EXPECT_EQ(slots.s[2][0], 0);
  EXPECT_EQ(slots.s[3][0], 0);
  EXPECT_EQ(NbFloatsForProperties(pd), 4u);

  std::vector<float> values;
  AppendPropertiesToVector(pd, 0, values);
  // Fiber 0's values in slot order: the FA tuple, then the three RGB components.
  EXPECT_EQ(values, (std::vector<float>{0.4f, 10, 11, 12}));

  PropertiesHelperToReadTrk reader(4, slots.s);
  reader.Save(values.data());
  auto target = Make({{{0, 0, 0}}});
  // The reader builds one array per property from the slots and puts the saved floats into the
  // target's single fiber.
  reader.StoreInPolydata(target);
  ASSERT_EQ(target->GetCellData()->GetNumberOfArrays(), 2);
  auto* fa = vtkFloatArray::SafeDownCast(target->GetCellData()->GetArray("FA"));
  auto* rgb = vtkFloatArray::SafeDownCast(target->GetCellData()->GetArray("RGB"));
  ASSERT_TRUE(fa && rgb);
  EXPECT_FLOAT_EQ(fa->GetValue(0), 0.4f);
  EXPECT_EQ(rgb->GetNumberOfComponents(), 3);
  EXPECT_FLOAT_EQ(rgb->GetTypedComponent(0, 2), 12.f);
}

TEST(FiberProperties, TwoMultiValuedPropertiesInARow)
{
  Slots slots;
  std::strcpy(slots.s[0], "A");
  // Each count is written right after the name's zero byte. Slots 1 and 3 stay empty, taken by the
  // second value of A and of B.
  slots.s[0][2] = '2';
  std::strcpy(slots.s[2], "B");
  slots.s[2][2] = '2';
  PropertiesHelperToReadTrk reader(4, slots.s);
  const float values[4] = {1, 2, 3, 4};
  reader.Save(values);
  auto pd = Make({{{0, 0, 0}}});
  reader.StoreInPolydata(pd);
  auto* b = vtkFloatArray::SafeDownCast(pd->GetCellData()->GetArray("B"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetNumberOfComponents(), 2);
  // The four values split in order: A takes 1 and 2, B takes 3 and 4.
  EXPECT_FLOAT_EQ(b->GetTypedComponent(0, 0), 3.f);
}

TEST(FiberProperties, NoPropertiesAndOrphanSlot)
{
  auto pd = Make({{{0, 0, 0}}});
  Slots slots;
  EXPECT_EQ(FillPropertiesFromPolydata(pd, slots.s), 0u);
  EXPECT_EQ(NbFloatsForProperties(pd), 0u);
  // Zero floats and empty slots give no arrays.
  PropertiesHelperToReadTrk none(0, slots.s);
  none.StoreInPolydata(pd);
  EXPECT_EQ(pd->GetCellData()->GetNumberOfArrays(), 0);

  // An empty first slot starts an unnamed property instead of adding to none.
  std::strcpy(slots.s[1], "w");
  // Value 5 lands in an unnamed array at index 0, and value 6 in "w".
  PropertiesHelperToReadTrk orphan(2, slots.s);
  const float values[2] = {5, 6};
  orphan.Save(values);
  orphan.StoreInPolydata(pd);
  ASSERT_EQ(pd->GetCellData()->GetNumberOfArrays(), 2);
  EXPECT_FLOAT_EQ(vtkFloatArray::SafeDownCast(pd->GetCellData()->GetArray(0))->GetValue(0), 5.f);
  EXPECT_FLOAT_EQ(vtkFloatArray::SafeDownCast(pd->GetCellData()->GetArray("w"))->GetValue(0), 6.f);
}

TEST(FiberProperties, OnlyFloatArraysThatFitAreCountedNamedAndCopied)
{
  auto pd = Make({{{0, 0, 0}}});
  auto ints = vtkSmartPointer<vtkIntArray>::New();
  ints->SetName("labels");
  ints->InsertNextValue(3);
  pd->GetCellData()->AddArray(ints);
  AddArray(pd, "a_very_long_property_name_beyond_the_slot", 1, 1, 1);
  AddArray(pd, "long_multi_valued_name_too", 2, 1, 2);
  AddArray(pd, "big", 8, 1, 3); // does not fit any more
  AddArray(pd, "last", 1, 1, 4);
  Slots slots;
  // The int array is skipped. Only the first long name (1 float), the multi-valued one (2) and
  // "last" (1) are counted.
  EXPECT_EQ(FillPropertiesFromPolydata(pd, slots.s), 4u);
  EXPECT_EQ(NbFloatsForProperties(pd), 4u);
  // One slot per property: a single-valued name fills all 20 bytes, a multi-valued one leaves
  // room for its zero byte and count.
  EXPECT_EQ(std::string(slots.s[0], 20), std::string("a_very_long_property"));
  // 18 name bytes, a zero at 18 and the count '2' at 19.
  EXPECT_EQ(std::string(slots.s[1]), std::string("long_multi_valued_"));
  EXPECT_EQ(slots.s[1][19], '2');
  EXPECT_STREQ(slots.s[2], "last");
  EXPECT_EQ(slots.s[3][0], 0);
  std::vector<float> values;
  AppendPropertiesToVector(pd, 0, values);
  // Base 1, then 2 and 3 from the two-component array, then 4. "big" adds nothing.
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 4}));

  auto target = Make({});
  CopyPropertiesSettings(pd, target);
  EXPECT_EQ(target->GetCellData()->GetNumberOfArrays(), 4); // every float array, none of the others
}

TEST(FiberProperties, SubsetKeepsFiberOrder)
{
  auto pd = Make({});
  AddArray(pd, "FA", 1, 6, 0);
  AddArray(pd, "RGB", 3, 6, 100);
  auto target = Make({});
  CopyPropertiesSettings(pd, target);
  ASSERT_EQ(target->GetCellData()->GetNumberOfArrays(), 2);
  // Each Save appends one tuple of every source array for the given fiber index, so target tuples
  // follow call order.
  PropertiesHelperToWriteTrk helper(pd->GetCellData(), target->GetCellData());
  helper.Save(5);
  helper.Save(2);
  helper.Save(99); // beyond the source: a zero tuple keeps the subset aligned
  auto* fa = vtkFloatArray::SafeDownCast(target->GetCellData()->GetArray("FA"));
  auto* rgb = vtkFloatArray::SafeDownCast(target->GetCellData()->GetArray("RGB"));
  ASSERT_EQ(fa->GetNumberOfTuples(), 3);
  // Fiber 5 gives 50, fiber 2 gives 20, and index 99 gives 0. RGB tuple 1, component 2 is fiber
  // 2's 100 + 20 + 2 = 122.
  EXPECT_FLOAT_EQ(fa->GetValue(0), 50.f);
  EXPECT_FLOAT_EQ(fa->GetValue(1), 20.f);
  EXPECT_FLOAT_EQ(fa->GetValue(2), 0.f);
  EXPECT_FLOAT_EQ(rgb->GetTypedComponent(1, 2), 122.f);
}
