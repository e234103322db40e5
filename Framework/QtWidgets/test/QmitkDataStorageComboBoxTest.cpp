/*
 * Tests that the data storage combo box lists the nodes that match its predicate in storage order.
 * It also checks that the box follows additions, removals and renames, and that each change of the
 * selected node is reported once through OnSelectionChanged. A signal spy counts these emissions;
 * the metatype registration in SetUp lets the spy store the node pointer argument.
 */
#include "QmitkRenderingTestHelpers.h"

#include <QmitkDataStorageComboBox.h>

#include <mitkDataStorage.h>
#include <mitkNodePredicateDataType.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using qmitk::test::SurfaceNode;

namespace
{
  // A 2x2x2 image of zeros, so that the node passes the "Image" predicate.
  mitk::DataNode::Pointer ImageNode(const char* name)
  {
    const int size[3] = {2, 2, 2};
    const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    return qmitk::test::MakeNode(qmitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 0; }), name);
  }

  // The node pointer carried as first argument by the i-th recorded emission.
  const mitk::DataNode* Arg(const QSignalSpy& spy, int i)
  {
    return spy.at(i).at(0).value<const mitk::DataNode*>();
  }
}

Q_DECLARE_METATYPE(const mitk::DataNode*)

class DataStorageComboBox : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qRegisterMetaType<const mitk::DataNode*>();
    storage = mitk::DataStorage::New();
    // Only image nodes pass, so the surface nodes in these tests are left out of the box.
    predicate = mitk::NodePredicateDataType::New("Image");
  }
  mitk::DataStorage::Pointer storage;
  mitk::NodePredicateBase::Pointer predicate;
};

TEST_F(DataStorageComboBox, ListsMatchingNodesInStorageOrderAndSelectsTheFirst)
{
  auto a = ImageNode("a");
  auto s = SurfaceNode("s");
  auto b = ImageNode("b");
  storage->Add(a);
  storage->Add(s);
  storage->Add(b);

  QmitkDataStorageComboBox box;
  // The spy exists before the storage is set, so the initial selection of "a" is its first
  // emission.
  QSignalSpy spy(&box, &QmitkDataStorageComboBox::OnSelectionChanged);
  box.SetPredicate(predicate);
  box.SetDataStorage(storage);
  ASSERT_EQ(box.count(), 2);
  EXPECT_EQ(box.itemText(0), "a");
  EXPECT_EQ(box.itemText(1), "b");
  EXPECT_EQ(box.GetSelectedNode(), a);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(Arg(spy, 0), a.GetPointer());

  // A later node is appended but does not take the selection.
  auto c = ImageNode("c");
  storage->Add(c);
  // The surface "t" fails the predicate, so the count rises only from 2 to 3, and "c" lands at
  // index 2.
  storage->Add(SurfaceNode("t"));
  EXPECT_EQ(box.count(), 3);
  EXPECT_EQ(box.GetSelectedNode(), a);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(box.Find(c), 2);
}

TEST_F(DataStorageComboBox, AutomaticSelectionTakesEveryNewNode)
{
  // The last argument turns on automatic selection: each added node becomes current, so two
  // additions give two emissions.
  QmitkDataStorageComboBox box(storage, predicate, nullptr, true);
  QSignalSpy spy(&box, &QmitkDataStorageComboBox::OnSelectionChanged);
  auto a = ImageNode("a");
  auto b = ImageNode("b");
  storage->Add(a);
  storage->Add(b);
  EXPECT_EQ(box.GetSelectedNode(), b);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(Arg(spy, 1), b.GetPointer());
}

TEST_F(DataStorageComboBox, FollowsRemovalsAndRenames)
{
  auto a = ImageNode("a");
  auto b = ImageNode("b");
  auto c = ImageNode("c");
  storage->Add(a);
  storage->Add(b);
  storage->Add(c);
  QmitkDataStorageComboBox box(storage, predicate);
  box.SetSelectedNode(b);
  // The spy is attached after b is selected, so it records only changes that come from the
  // storage.
  QSignalSpy spy(&box, &QmitkDataStorageComboBox::OnSelectionChanged);

  // Removing a node before the current one keeps the selection and emits nothing.
  storage->Remove(a);
  EXPECT_EQ(box.GetSelectedNode(), b);
  EXPECT_EQ(spy.count(), 0);

  b->SetName("renamed");
  // After a was removed, b is at row 0.
  EXPECT_EQ(box.itemText(0), "renamed");

  // Removing the current node moves the selection.
  storage->Remove(b);
  EXPECT_EQ(box.GetSelectedNode(), c);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(Arg(spy, 0), c.GetPointer());

  storage->Remove(c);
  EXPECT_EQ(box.count(), 0);
  EXPECT_EQ(box.GetSelectedNode(), nullptr);
  ASSERT_EQ(spy.count(), 2);
  // Emptying the box emits once more, with a null node.
  EXPECT_EQ(Arg(spy, 1), nullptr);

  // A removed node no longer renames anything.
  c->SetName("gone");
  EXPECT_EQ(box.count(), 0);
}

TEST_F(DataStorageComboBox, ANodeNamedLaterShowsItsName)
{
  auto node = mitk::DataNode::New();
  const int size[3] = {2, 2, 2};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  node->SetData(qmitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 0; }));
  storage->Add(node);
  QmitkDataStorageComboBox box(storage, predicate);
  ASSERT_EQ(box.count(), 1);
  node->SetName("late");
  // A name set after the node was added still reaches the item text.
  EXPECT_EQ(box.itemText(0), "late");
}

TEST_F(DataStorageComboBox, OutlivesItsStorage)
{
  QmitkDataStorageComboBox box(storage, predicate);
  storage->Add(ImageNode("a"));
  EXPECT_EQ(box.count(), 1);
  // Dropping the test's reference destroys the storage; the box then empties itself and reports no
  // storage.
  storage = nullptr;
  EXPECT_EQ(box.count(), 0);
  EXPECT_EQ(box.GetDataStorage(), nullptr);
}
