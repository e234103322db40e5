/*
 * Tests that GroupNodes creates its three category nodes with the right name, category marker and
 * flags, without adding them to the data storage. Each category node is then checked against its
 * own predicate. It also tests that the fiber predicates sort nodes by the class of their data and
 * by their string and bool properties.
 */
#include "OrvekFiberPredicates.h"
#include "OrvekGroupNodes.h"
#include "OrvekFiberTestBundles.h"

#include <OrvekCallback.h>
#include <OrvekDataManager.h>

#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkTestingVtkData.h>

#include <gtest/gtest.h>

using namespace Orvek::Fiber;

TEST(OrvekGroupNodes, FreshCategoryNodesCarryTheirMarkers)
{
  mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
  Orvek::DataManager manager(storage);
  Orvek::Callback callback;
  // GroupNodes is built from a callback and a data manager; the test reads its category nodes
  // through public members.
  GroupNodes groups(callback, manager);
  struct Case
  {
    mitk::DataNode* node;
    const char* name;
    bool (*is)(const mitk::DataNode*);
  };
  // Each case pairs a category node with its expected name and the predicate that should recognise
  // it.
  for (const Case& c : {Case{groups.m_Tracts, "Tracts", IsTractsCategory}, Case{groups.m_ROIs, "ROIs", IsROIsCategory},
                        Case{groups.m_Anatomies, "Anatomies", IsAnatomiesCategory}})
  {
    EXPECT_EQ(c.node->GetName(), c.name);
    std::string category;
    EXPECT_TRUE(c.node->GetStringProperty("CategoryGroup", category));
    EXPECT_EQ(category, c.name);
    // Each flag starts at the opposite of its expected value, so the check below fails when a
    // property is not set.
    bool undeletable = false, fixedName = false, inBox = true, visible = false;
    c.node->GetBoolProperty("undeletable", undeletable);
    c.node->GetBoolProperty("fixedName", fixedName);
    c.node->GetBoolProperty("includeInBoundingBox", inBox);
    c.node->GetBoolProperty("visible", visible);
    EXPECT_TRUE(undeletable && fixedName && visible && !inBox);
    EXPECT_TRUE(c.is(c.node));
    EXPECT_STREQ(c.node->GetData()->GetNameOfClass(), "DataNodeGroup");
  }
  // Creating the groups puts none of their nodes into the storage.
  EXPECT_EQ(storage->GetAll()->Size(), 0u);

  auto plain = mitk::DataNode::New();
  EXPECT_FALSE(IsTractsCategory(plain));
  // The marker must match in case: "tracts" does not match "Tracts".
  plain->SetStringProperty("CategoryGroup", "tracts");
  EXPECT_FALSE(IsTractsCategory(plain));
}

TEST(OrvekFiberPredicates, NodesAreClassifiedByDataAndMarkers)
{
  auto bundle = OrvekFiberTest::MakeBundle({OrvekFiberTest::Line({0, 0, 0}, {1, 0, 0}, 2)});
  auto fibers = OrvekFiberTest::MakeNode(bundle, "f");
  EXPECT_TRUE(IsTract(fibers));
  // A bundle made from null poly data still passes the tract predicate.
  EXPECT_TRUE(GetTractPredicate()->CheckNode(OrvekFiberTest::MakeNode(mitk::FiberBundle::New(nullptr), "plain")));

  auto group = mitk::DataNode::New();
  group->SetStringProperty("group_name", "TractGroup");
  auto active = mitk::DataNode::New();
  active->SetStringProperty("group_name", "ActiveROI");
  EXPECT_TRUE(IsTractGroup(group) && GetTractGroupPredicate()->CheckNode(group));
  EXPECT_FALSE(IsActiveROI(group));
  EXPECT_TRUE(IsActiveROI(active) && GetActiveROIPredicate()->CheckNode(active));

  // A 4 x 4 x 4 all-zero image with unit spacing at the origin.
  const int size[3] = {4, 4, 4};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  auto image = OrvekFiberTest::MakeNode(mitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 0; }), "i");
  EXPECT_TRUE(GetAnatPredicate()->CheckNode(image));
  EXPECT_FALSE(GetROIPredicate()->CheckNode(image));
  // Marking the image binary moves it from the anatomy predicate to the mask and ROI predicates.
  image->SetBoolProperty("binary", true);
  EXPECT_FALSE(GetAnatPredicate()->CheckNode(image)) << "a binary image is never an anatomy";
  EXPECT_TRUE(IsMaskPredicate()->CheckNode(image));
  EXPECT_TRUE(GetROIPredicate()->CheckNode(image));
  // A cuboid bounding object is an ROI without any marker property.
  EXPECT_TRUE(GetROIPredicate()->CheckNode(OrvekFiberTest::MakeNode(mitk::Cuboid::New(), "c")));
  EXPECT_FALSE(IsLabelsImage(dynamic_cast<mitk::Image*>(image->GetData()))) << "unsigned char is no label map";
}
