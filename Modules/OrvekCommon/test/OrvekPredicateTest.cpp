/*
 * Tests the Orvek::Predicate helpers that build MITK node predicates. They cover type predicates
 * chosen by name, property and negated-property predicates, image-info predicates on pixel type,
 * dimension and volume count, the AtLeastOne storage query and Fill. Most tests build their own
 * nodes through OrvekTest::MakeNode and run a table of cases, each pairing an input with the
 * result the predicate must give, so a new case is one more table row.
 */
#include "OrvekPredicate.h"
#include "OrvekTestData.h"

#include <mitkImage.h>
#include <mitkNodePredicateAnd.h>
#include <mitkNodePredicateDataType.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using OrvekTest::MakeNode;

namespace
{
  // Builds an image whose dimension is the number of sizes given, so {5, 4, 3, 3} gives a 4-D
  // image with 3 volumes on axis 3. A components value of 3 switches to an RGB pixel of T, and any
  // other value keeps a scalar pixel.
  template <typename T>
  mitk::Image::Pointer MakeImage(std::vector<unsigned int> sizes, std::size_t components = 1)
  {
    auto image = mitk::Image::New();
    mitk::PixelType type = mitk::MakeScalarPixelType<T>();
    if (components == 3)
      type = mitk::MakePixelType<itk::RGBPixel<T>>();
    image->Initialize(type, static_cast<unsigned int>(sizes.size()), sizes.data());
    return image;
  }
}

// Name lookup is case-sensitive: "boundingobject" and "cuboid" match nothing. "BoundingObject" and
// "SelectionObject" both match all four shape types but not an image. A node without data matches
// no name.
TEST(OrvekPredicate, GetPredicateForNames)
{
  auto cuboid = MakeNode("cuboid", OrvekTest::Cuboid::New());
  auto ellipsoid = MakeNode("ellipsoid", OrvekTest::Ellipsoid::New());
  auto cone = MakeNode("cone", OrvekTest::Cone::New());
  auto cylinder = MakeNode("cylinder", OrvekTest::Cylinder::New());
  auto image = MakeNode("image", mitk::Image::New());
  auto empty = MakeNode("empty");

  struct Case
  {
    const char* name;
    // Positions follow the nodes array below, so both must keep the same six entries in the same
    // order.
    std::vector<bool> expected; // cuboid, ellipsoid, cone, cylinder, image, empty
  };
  const Case cases[] = {
    {"BoundingObject", {true, true, true, true, false, false}},
    {"SelectionObject", {true, true, true, true, false, false}},
    {"Cuboid", {true, false, false, false, false, false}},
    {"boundingobject", {false, false, false, false, false, false}},
    {"cuboid", {false, false, false, false, false, false}},
    {"Image", {false, false, false, false, true, false}},
  };
  const mitk::DataNode* nodes[] = {cuboid, ellipsoid, cone, cylinder, image, empty};
  for (const auto& k : cases)
  {
    auto predicate = Orvek::Predicate::GetPredicateFor(k.name);
    // The bound of 6 relies on every expected vector and the nodes array having six entries.
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_EQ(predicate->CheckNode(nodes[i]), k.expected[i]) << k.name << " on " << nodes[i]->GetName();
  }

  // The selection-object predicate: an "or" of the four data types, in this order.
  auto bounding = Orvek::Predicate::IsBoundingObjectPredicate();
  // Reads back the type name of each child of the "or" predicate. The dynamic_cast assumes every
  // child is a data-type predicate; any other kind would give a null pointer.
  std::vector<std::string> types;
  for (const auto& p : bounding->GetPredicates())
    types.push_back(dynamic_cast<const mitk::NodePredicateDataType*>(p.GetPointer())->GetValidDataType());
  EXPECT_EQ(types, (std::vector<std::string>{"Cuboid", "Ellipsoid", "Cone", "Cylinder"}));
}

// NotHelperObject is false only for a bool "helper object" set to true. An int property with the
// same key counts as not a helper, and Property("helper object", true) does not match it either.
// String values may be passed as const char* or std::string, and NotProperty is true on a node
// that lacks the key.
TEST(OrvekPredicate, PropertyAndNegation)
{
  auto flagged = MakeNode("flagged");
  flagged->SetBoolProperty("helper object", true);
  auto cleared = MakeNode("cleared");
  cleared->SetBoolProperty("helper object", false);
  auto bare = MakeNode("bare");
  auto wrongType = MakeNode("wrongType");
  wrongType->SetIntProperty("helper object", 1);

  auto notHelper = Orvek::Predicate::NotHelperObject();
  EXPECT_FALSE(notHelper->CheckNode(flagged));
  EXPECT_TRUE(notHelper->CheckNode(cleared));
  EXPECT_TRUE(notHelper->CheckNode(bare));
  EXPECT_TRUE(notHelper->CheckNode(wrongType));

  auto isHelper = Orvek::Predicate::Property("helper object", true);
  EXPECT_TRUE(isHelper->CheckNode(flagged));
  EXPECT_FALSE(isHelper->CheckNode(bare));
  EXPECT_FALSE(isHelper->CheckNode(wrongType));

  auto named = MakeNode("n");
  named->SetStringProperty("group_name", "TractGroup");
  EXPECT_TRUE(Orvek::Predicate::Property("group_name", "TractGroup")->CheckNode(named));
  EXPECT_TRUE(Orvek::Predicate::Property("group_name", std::string("TractGroup"))->CheckNode(named));
  EXPECT_FALSE(Orvek::Predicate::Property("group_name", "ActiveROI")->CheckNode(named));
  EXPECT_FALSE(Orvek::Predicate::Property("group_name", "TractGroup")->CheckNode(bare));
  EXPECT_TRUE(Orvek::Predicate::NotProperty<bool>("Anat", true)->CheckNode(bare));
}

// The rgb column expects GetRGBPredicate to match only a scalar unsigned-char 4-D image with
// exactly 3 volumes. It rejects RGB pixels, float pixels, 4 volumes and 3-D images. A predicate
// with no condition matches any image, but not non-image data or a node without data.
TEST(OrvekPredicate, ImageInfo)
{
  struct Case
  {
    const char* name;
    mitk::BaseData::Pointer data;
    bool rgb;           // GetRGBPredicate
    bool unconditioned; // a predicate with no condition set
    bool multiples;     // 3, 6, 9, 12 or 15 volumes on axis 3
  };
  const Case cases[] = {
    {"uchar 4-D, 3 volumes", MakeImage<unsigned char>({5, 4, 3, 3}).GetPointer(), true, true, true},
    {"uchar 4-D, 4 volumes", MakeImage<unsigned char>({5, 4, 3, 4}).GetPointer(), false, true, false},
    {"uchar 4-D, 15 volumes", MakeImage<unsigned char>({2, 2, 2, 15}).GetPointer(), false, true, true},
    {"rgb pixels 4-D, 3 volumes", MakeImage<unsigned char>({5, 4, 3, 3}, 3).GetPointer(), false, true, true},
    {"uchar 3-D", MakeImage<unsigned char>({5, 4, 3}).GetPointer(), false, true, false},
    {"float 4-D, 3 volumes", MakeImage<float>({5, 4, 3, 3}).GetPointer(), false, true, true},
    {"not an image", OrvekTest::Cuboid::New().GetPointer(), false, false, false},
    {"no data", nullptr, false, false, false},
  };
  auto rgb = Orvek::Predicate::GetRGBPredicate();
  auto any = mitk::NodePredicateImageInfo::New();
  auto multiples = mitk::NodePredicateImageInfo::New();
  // Axis 3 may have any of the listed sizes. The repeated 3 shows that adding a size twice still
  // leaves 3 accepted, as the 3-volume rows expect.
  for (unsigned int n : {3u, 6u, 9u, 12u, 15u, 3u})
    multiples->AddDimensionSize(3, n);
  for (const auto& k : cases)
  {
    auto node = MakeNode(k.name, k.data);
    EXPECT_EQ(rgb->CheckNode(node), k.rgb) << k.name;
    EXPECT_EQ(any->CheckNode(node), k.unconditioned) << k.name;
    EXPECT_EQ(multiples->CheckNode(node), k.multiples) << k.name;
  }

  EXPECT_STREQ(rgb->GetNameOfClass(), "NodePredicateImageInfo");
  EXPECT_EQ(rgb->GetClassHierarchy().front(), "NodePredicateImageInfo");
  // A null node is rejected with std::invalid_argument rather than returning false. The try block
  // below also pins the exception message.
  EXPECT_THROW(rgb->CheckNode(nullptr), std::invalid_argument);
  try
  {
    any->CheckNode(nullptr);
  }
  catch (const std::invalid_argument& e)
  {
    EXPECT_STREQ(e.what(), "NodePredicateImageInfo: invalid node");
  }
}

// SetPixelType bumps the modification time only when the value changes. Setting "" on a new
// predicate and setting "float" twice both leave it unchanged. The 2-D images show that a
// pixel-type condition alone ignores dimension.
TEST(OrvekPredicate, ImageInfoSetPixelTypeMarksModifiedOnlyOnChange)
{
  auto predicate = mitk::NodePredicateImageInfo::New();
  const auto t0 = predicate->GetMTime();
  predicate->SetPixelType("");
  EXPECT_EQ(predicate->GetMTime(), t0);
  predicate->SetPixelType("float");
  const auto t1 = predicate->GetMTime();
  EXPECT_GT(t1, t0);
  predicate->SetPixelType("float");
  EXPECT_EQ(predicate->GetMTime(), t1);
  EXPECT_TRUE(predicate->CheckNode(MakeNode("f", MakeImage<float>({2, 2}))));
  EXPECT_FALSE(predicate->CheckNode(MakeNode("d", MakeImage<double>({2, 2}))));
}

// The storage holds a hidden helper Cuboid, a visible helper Cone and a Cylinder with neither
// flag. With onlyVisible a node without a "visible" property is skipped, so Cylinder then fails.
// excludeHelpers drops the Cuboid and the Cone, which is why BoundingObject with both flags set
// finds nothing.
TEST(OrvekPredicate, AtLeastOne)
{
  auto storage = mitk::DataStorage::New();
  auto hiddenHelper = MakeNode("hiddenHelper", OrvekTest::Cuboid::New());
  hiddenHelper->SetBoolProperty("visible", false);
  hiddenHelper->SetBoolProperty("helper object", true);
  auto visibleHelper = MakeNode("visibleHelper", OrvekTest::Cone::New());
  visibleHelper->SetBoolProperty("visible", true);
  visibleHelper->SetBoolProperty("helper object", true);
  auto noVisibleFlag = MakeNode("noVisibleFlag", OrvekTest::Cylinder::New());
  for (auto* n : {hiddenHelper.GetPointer(), visibleHelper.GetPointer(), noVisibleFlag.GetPointer()})
    storage->Add(n);

  struct Case
  {
    const char* type;
    bool onlyVisible;
    bool excludeHelpers;
    bool expected;
  };
  const Case cases[] = {
    {"Cuboid", false, false, true},   {"Cuboid", true, false, false},  {"Cuboid", false, true, false},
    {"Cone", true, false, true},      {"Cone", true, true, false},     {"Cylinder", false, true, true},
    {"Cylinder", true, false, false}, {"Ellipsoid", false, false, false}, {"BoundingObject", true, true, false},
    {"SelectionObject", false, true, true},
  };
  for (const auto& k : cases)
    EXPECT_EQ(Orvek::Predicate::AtLeastOne(k.type, storage, k.onlyVisible, k.excludeHelpers), k.expected)
      << k.type << " visible " << k.onlyVisible << " no helpers " << k.excludeHelpers;
}

// Fill appends one NodePredicateDataType per string, in iteration order, so index 1 holds "Image".
// The resulting "or" matches a Cuboid but not an Ellipsoid, which is absent from the list.
TEST(OrvekPredicate, FillAddsOnePredicatePerStringInOrder)
{
  auto any = mitk::NodePredicateOr::New();
  const std::vector<std::string> types{"Cone", "Image", "Cuboid"};
  Orvek::Predicate::Fill<mitk::NodePredicateDataType>(any.GetPointer(), types.begin(), types.end());
  ASSERT_EQ(any->GetPredicates().size(), 3u);
  EXPECT_EQ(dynamic_cast<const mitk::NodePredicateDataType*>(any->GetPredicates()[1].GetPointer())->GetValidDataType(),
            "Image");
  EXPECT_TRUE(any->CheckNode(MakeNode("c", OrvekTest::Cuboid::New())));
  EXPECT_FALSE(any->CheckNode(MakeNode("e", OrvekTest::Ellipsoid::New())));
}

// Outside a parallel region the maximum thread count is at least 1 and the current thread number
// is 0.
TEST(OrvekPredicate, OpenMPQueries)
{
  EXPECT_GE(Orvek::omp_max_threads(), 1);
  EXPECT_EQ(Orvek::omp_thread_num(), 0);
}
