/*
 * Tests the node helpers against a fresh DataStorage that holds one surface node as parent. They
 * check the look a new node gets, lookup of bounding-object children by index, and the refusals
 * and geometry fitting of AddBoundingObjectNodeToParent. They also check that interactors are
 * attached at most once per node, including through a DataManager over the whole storage.
 */
#include "OrvekBoundingObjectNodes.h"
#include "OrvekInteractorEmitter.h"

#include <OrvekDataManager.h>

#include <mitkCone.h>
#include <mitkCuboid.h>
#include <mitkDataStorage.h>
#include <mitkEllipsoid.h>
#include <mitkGeometry3D.h>
#include <mitkLog.h>
#include <mitkProperties.h>
#include <mitkStringProperty.h>
#include <mitkSurface.h>

#include <gtest/gtest.h>

using namespace Orvek::BoundingObject;

namespace
{
  // Builds a named node that is not yet in storage.
  mitk::DataNode::Pointer Node(mitk::BaseData* data, const char* name)
  {
    auto node = mitk::DataNode::New();
    node->SetData(data);
    node->SetName(name);
    return node;
  }

  class Nodes : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      storage = mitk::DataStorage::New();
      parent = Node(mitk::Surface::New(), "parent");
      storage->Add(parent);
    }
    mitk::DataStorage::Pointer storage;
    mitk::DataNode::Pointer parent;
  };
}

TEST_F(Nodes, NewNodeHasTheSelectionObjectLook)
{
  // Both flag values are checked, so a default value cannot pass by chance.
  for (bool helper : {false, true})
  {
    auto object = mitk::Cuboid::New();
    auto node = GetNewBoundingObjectNode(object, helper);
    ASSERT_TRUE(node.IsNotNull());
    EXPECT_EQ(node->GetData(), object.GetPointer());
    EXPECT_EQ(node->GetName(), "Orvek.BoundingObject.BoundingObject");
    float rgb[3] = {0, 0, 0};
    ASSERT_TRUE(node->GetColor(rgb));
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[1], 1.0f);
    EXPECT_EQ(rgb[2], 0.0f);
    float opacity = 0;
    ASSERT_TRUE(node->GetFloatProperty("opacity", opacity));
    EXPECT_FLOAT_EQ(opacity, 0.4f);
    int layer = 0;
    ASSERT_TRUE(node->GetIntProperty("layer", layer));
    EXPECT_EQ(layer, 99);
    // The flag starts opposite to the expected value, so a passing check proves the property was
    // read.
    bool flag = !helper;
    ASSERT_TRUE(node->GetBoolProperty("helper object", flag));
    EXPECT_EQ(flag, helper);
    // Making a node does not add it to storage.
    EXPECT_FALSE(storage->Exists(node));
  }
  EXPECT_TRUE(GetNewBoundingObjectNode(nullptr, false).IsNull());
}

TEST_F(Nodes, BoundingObjectNodeByIndexAmongDirectChildren)
{
  auto cuboid = Node(mitk::Cuboid::New(), "cuboid");
  auto surface = Node(mitk::Surface::New(), "surface");
  auto cone = Node(mitk::Cone::New(), "cone");
  auto grandChild = Node(mitk::Ellipsoid::New(), "grand child");
  storage->Add(cuboid, parent);
  storage->Add(surface, parent);
  storage->Add(cone, parent);
  // The ellipsoid under the cuboid is not a direct child of parent, so parent's index 2 finds
  // nothing.
  storage->Add(grandChild, cuboid);

  EXPECT_EQ(GetBoundingObjectNode(storage, parent, 0), cuboid);
  // The surface is skipped, so index 1 is the cone, the second bounding object in insertion order.
  EXPECT_EQ(GetBoundingObjectNode(storage, parent, 1), cone);
  EXPECT_TRUE(GetBoundingObjectNode(storage, parent, 2).IsNull());
  EXPECT_EQ(GetBoundingObjectNode(storage, cuboid, 0), grandChild);
  EXPECT_TRUE(GetBoundingObjectNode(nullptr, parent, 0).IsNull());
  EXPECT_TRUE(GetBoundingObjectNode(storage, nullptr, 0).IsNull());
}

TEST_F(Nodes, AddToParentChecksArgumentsAndFits)
{
  auto geometry = mitk::Geometry3D::New();
  geometry->Initialize();
  // Bounds run xmin, xmax, ymin, ymax, zmin, zmax, so the box spans 20 by 40 by 60 with its center
  // at (10, 20, 30).
  const double bounds[6] = {0, 20, 0, 40, 0, 60};
  geometry->SetFloatBounds(bounds);

  mitk::ScopedLogCapture log;
  auto object = mitk::Ellipsoid::New();
  auto node = GetNewBoundingObjectNode(object, false);
  // Visibility is cleared so that a later true IsVisible shows the helper set it.
  node->SetVisibility(false);

  EXPECT_FALSE(AddBoundingObjectNodeToParent(nullptr, parent, node, nullptr));
  EXPECT_FALSE(AddBoundingObjectNodeToParent(storage, nullptr, node, nullptr));
  EXPECT_FALSE(AddBoundingObjectNodeToParent(storage, parent, nullptr, nullptr));
  // All three null cases share one warning text.
  EXPECT_TRUE(log.Contains("Unable to add BoundingObject node to parent\n"));
  EXPECT_FALSE(storage->Exists(node));

  EXPECT_TRUE(AddBoundingObjectNodeToParent(storage, parent, node, geometry));
  EXPECT_TRUE(storage->Exists(node));
  // The parent becomes the node's source.
  EXPECT_EQ(storage->GetSources(node)->ElementAt(0), parent);
  EXPECT_TRUE(node->IsVisible(nullptr));
  const mitk::Point3D center = object->GetGeometry(0)->GetCenter();
  EXPECT_NEAR(center[0], 10, 1e-9);
  EXPECT_NEAR(center[1], 20, 1e-9);
  EXPECT_NEAR(center[2], 30, 1e-9);
  // Fitting takes on the box: the extent along axis 1 is 40, the y size.
  EXPECT_NEAR(object->GetGeometry(0)->GetExtentInMM(1), 40, 1e-6);

  // Twice: refused, not added again.
  log.Clear();
  EXPECT_FALSE(AddBoundingObjectNodeToParent(storage, parent, node, nullptr));
  EXPECT_TRUE(log.Contains("Invalid image or BoundingObject already exists in storage\n"));
  // Storage still holds just the parent and the node.
  EXPECT_EQ(storage->GetAll()->Size(), 2u);

  // A geometry for a node without a selection object: refused after adding the node.
  log.Clear();
  auto plain = Node(mitk::Surface::New(), "plain");
  plain->SetVisibility(false);
  EXPECT_FALSE(AddBoundingObjectNodeToParent(storage, parent, plain, geometry));
  EXPECT_TRUE(log.Contains("BoundingObject FitGeometry failed\n"));
  EXPECT_TRUE(storage->Exists(plain));
  // Visibility stays off because the failure returns before it is set.
  EXPECT_FALSE(plain->IsVisible(nullptr));
}

TEST_F(Nodes, InteractorsAreAttachedOncePerNode)
{
  auto cuboid = Node(mitk::Cuboid::New(), "cuboid");
  storage->Add(cuboid, parent);

  auto first = AddInteractor(cuboid);
  ASSERT_TRUE(first.IsNotNull());
  EXPECT_EQ(cuboid->GetDataInteractor().GetPointer(), first.GetPointer());
  EXPECT_EQ(first->GetDataNode(), cuboid.GetPointer());
  EXPECT_EQ(first->GetBoundingObject(), cuboid->GetData());
  // A second call returns null and keeps the first interactor.
  EXPECT_TRUE(AddInteractor(cuboid).IsNull());
  EXPECT_EQ(cuboid->GetDataInteractor().GetPointer(), first.GetPointer());
  EXPECT_TRUE(AddInteractor(nullptr).IsNull());

  // Any node may get one; a node without a selection object gives a null object.
  auto plain = Node(mitk::Surface::New(), "plain");
  auto onPlain = AddInteractor(plain);
  ASSERT_TRUE(onPlain.IsNotNull());
  // The emitter's object comes from a dynamic cast of the node's data, so a surface gives null.
  EXPECT_EQ(onPlain->GetBoundingObject(), nullptr);
}

TEST_F(Nodes, InteractorsForAllSelectionObjectNodes)
{
  auto a = Node(mitk::Cuboid::New(), "a");
  auto b = Node(mitk::Cone::New(), "b");
  auto c = Node(mitk::Surface::New(), "c");
  storage->Add(a, parent);
  // b and c have no source; the helper still finds b, so bounding objects anywhere in storage are
  // covered, not just those under parent.
  storage->Add(b);
  storage->Add(c);

  Orvek::DataManager manager(storage);
  AddInteractorToAllBoundingObjectNodes(&manager);
  auto onA = a->GetDataInteractor();
  auto onB = b->GetDataInteractor();
  ASSERT_TRUE(onA.IsNotNull());
  ASSERT_TRUE(onB.IsNotNull());
  // The surface node and the parent fail the predicate and get no interactor.
  EXPECT_TRUE(c->GetDataInteractor().IsNull());
  EXPECT_TRUE(parent->GetDataInteractor().IsNull());

  AddInteractorToAllBoundingObjectNodes(&manager);
  // Running again keeps each interactor, since AddInteractor skips nodes that already have one.
  EXPECT_EQ(a->GetDataInteractor(), onA);
  EXPECT_EQ(b->GetDataInteractor(), onB);

  mitk::ScopedLogCapture log;
  AddInteractorToAllBoundingObjectNodes(nullptr);
  ASSERT_EQ(log.Lines(mitk::LogLevel::Warn).size(), 1u);
  const std::string line = log.Lines(mitk::LogLevel::Warn)[0];
  // The warning starts with __FILE__ and __LINE__, so it names the source file.
  EXPECT_NE(line.find("OrvekBoundingObjectNodes.cpp:"), std::string::npos) << line;
  EXPECT_NE(line.find(" - Invalid storage\n"), std::string::npos) << line;
}
