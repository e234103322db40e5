/*
 * Tests DataNodeGroup, a BaseData subclass, through its public surface: its class name and
 * hierarchy, a default time geometry of one step, reinitialisation to N steps of default planes,
 * requested-region checks that pass, CreateAnother returning a fresh one-step instance, and lookup
 * in a DataStorage by data type name. Each test builds its own group, so no state is shared
 * between tests.
 */
#include "OrvekDataNodeGroup.h"

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkNodePredicateDataType.h>
#include <mitkPlaneGeometry.h>
#include <mitkProportionalTimeGeometry.h>

#include <gtest/gtest.h>

using Orvek::Common::DataNodeGroup;

TEST(DataNodeGroup, NewGroupHasClassNameAndOneTimeStep)
{
  auto group = DataNodeGroup::New();
  EXPECT_STREQ(group->GetNameOfClass(), "DataNodeGroup");
  const std::vector<std::string> hierarchy = group->GetClassHierarchy();
  // ASSERT rather than EXPECT, so that hierarchy[1] below is never read from a shorter list.
  ASSERT_GE(hierarchy.size(), 2u);
  EXPECT_EQ(hierarchy[0], "DataNodeGroup");
  EXPECT_EQ(hierarchy[1], "BaseData");
  ASSERT_NE(group->GetTimeGeometry(), nullptr);
  EXPECT_EQ(group->GetTimeGeometry()->CountTimeSteps(), 1u);
  EXPECT_EQ(group->GetTimeSteps(), 1u);
}

TEST(DataNodeGroup, InitializeTimeGeometryGivesDefaultPlanesPerStep)
{
  auto group = DataNodeGroup::New();
  const auto before = group->GetTimeGeometry();
  group->InitializeTimeGeometry(3);

  auto* timeGeometry = dynamic_cast<const mitk::ProportionalTimeGeometry*>(group->GetTimeGeometry());
  ASSERT_NE(timeGeometry, nullptr);
  // InitializeTimeGeometry installs a new time geometry object instead of resizing the old one;
  // before is kept only to compare pointers.
  EXPECT_NE(timeGeometry, before);
  ASSERT_EQ(timeGeometry->CountTimeSteps(), 3u);

  // A freshly initialised PlaneGeometry is the expected default for every step, so bounds, matrix
  // and origin must all equal this reference.
  auto reference = mitk::PlaneGeometry::New();
  reference->Initialize();
  for (mitk::TimeStepType t = 0; t < 3; ++t)
  {
    auto geometry = timeGeometry->GetGeometryForTimeStep(t);
    auto* plane = dynamic_cast<mitk::PlaneGeometry*>(geometry.GetPointer());
    ASSERT_NE(plane, nullptr) << "step " << t;
    for (int i = 0; i < 6; ++i)
      EXPECT_DOUBLE_EQ(plane->GetBounds()[i], reference->GetBounds()[i]);
    EXPECT_EQ(plane->GetMatrix(), reference->GetMatrix());
    EXPECT_EQ(plane->GetOrigin(), reference->GetOrigin());
  }
}

TEST(DataNodeGroup, PipelineNeverAsksForData)
{
  auto group = DataNodeGroup::New();
  group->InitializeTimeGeometry(2);
  auto other = DataNodeGroup::New();
  // Another group is accepted as the requested-region source; the checks that follow require the
  // group to report no region outside its buffer, so Update has nothing to request.
  group->SetRequestedRegion(other);
  group->SetRequestedRegionToLargestPossibleRegion();
  EXPECT_TRUE(group->VerifyRequestedRegion());
  EXPECT_FALSE(group->RequestedRegionIsOutsideOfTheBufferedRegion());
  EXPECT_NO_THROW(group->Update());
}

TEST(DataNodeGroup, CreateAnotherGivesDistinctEmptyGroup)
{
  auto group = DataNodeGroup::New();
  group->InitializeTimeGeometry(4);
  itk::LightObject::Pointer another = group->CreateAnother();
  // CreateAnother returns a LightObject pointer; the cast confirms that its dynamic type is
  // DataNodeGroup.
  auto* copy = dynamic_cast<DataNodeGroup*>(another.GetPointer());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, group.GetPointer());
  // The copy has the default single step, not the source's four, so CreateAnother does not copy
  // the time geometry.
  EXPECT_EQ(copy->GetTimeSteps(), 1u);
}

TEST(DataNodeGroup, NodeWithGroupIsFoundByDataType)
{
  auto storage = mitk::DataStorage::New();
  auto node = mitk::DataNode::New();
  node->SetData(DataNodeGroup::New());
  storage->Add(node);
  // The predicate matches on the data type name, the same string GetNameOfClass returns above.
  auto predicate = mitk::NodePredicateDataType::New("DataNodeGroup");
  EXPECT_EQ(storage->GetSubset(predicate)->Size(), 1u);
  EXPECT_NE(dynamic_cast<DataNodeGroup*>(node->GetData()), nullptr);
}
