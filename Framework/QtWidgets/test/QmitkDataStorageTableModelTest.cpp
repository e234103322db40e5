/*
 * Tests the table model that shows one row for each storage node with data, optionally filtered by
 * a predicate, in name, type and visibility columns. It checks that rows follow additions and
 * removals, and that a property change emits dataChanged only for its own cell. It also checks
 * that a subclass's AddNode fills every row, the initial ones included, and that the model
 * survives its storage.
 */
#include "QmitkRenderingTestHelpers.h"

#include <QmitkDataStorageTableModel.h>

#include <mitkDataStorage.h>
#include <mitkNodePredicateDataType.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using qmitk::test::SurfaceNode;

namespace
{
  // Records which virtual hooks ran.
  class RecordingModel : public QmitkDataStorageTableModel
  {
  public:
    RecordingModel(mitk::DataStorage::Pointer storage, mitk::NodePredicateBase* predicate)
      : QmitkDataStorageTableModel(storage, predicate)
    {
      // Reset is called here so that the initial fill goes through the override; during the base
      // constructor a virtual call reaches only the base AddNode.
      Reset();
    }
    void AddNode(const mitk::DataNode* node) override
    {
      ++added;
      QmitkDataStorageTableModel::AddNode(node);
    }
    int added = 0;
  };
}

TEST(DataStorageTableModel, RowsFollowTheStorageInArrivalOrder)
{
  auto storage = mitk::DataStorage::New();
  auto a = SurfaceNode("a");
  storage->Add(a);
  storage->Add(mitk::DataNode::New()); // no data: never a row
  QmitkDataStorageTableModel model(storage, mitk::NodePredicateDataType::New("Surface"));
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
  // The vertical header numbers rows from one: row index 1 shows 2.
  EXPECT_EQ(model.headerData(1, Qt::Vertical).toInt(), 2);

  auto b = SurfaceNode("b");
  storage->Add(b);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), "b");
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Surface");
  EXPECT_EQ(model.GetNode(model.index(1, 2)), b);
  // An index outside the rows yields a null node.
  EXPECT_EQ(model.GetNode(model.index(5, 0)), nullptr);

  storage->Remove(a);
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.GetNode(model.index(0, 0)), b);
}

TEST(DataStorageTableModel, PropertyChangesRefreshTheirCell)
{
  auto storage = mitk::DataStorage::New();
  auto a = SurfaceNode("a");
  a->SetVisibility(true);
  storage->Add(a);
  // Without a predicate every node with data becomes a row.
  QmitkDataStorageTableModel model(storage);
  QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
  a->SetName("renamed");
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toModelIndex(), model.index(0, 0));
  a->SetVisibility(false);
  ASSERT_EQ(spy.count(), 2);
  // Name is column 0 and visibility column 2, and each change refreshes only its own cell.
  EXPECT_EQ(spy.at(1).at(0).toModelIndex(), model.index(0, 2));
  EXPECT_EQ(model.data(model.index(0, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // Editing through the model changes the node.
  EXPECT_TRUE(model.setData(model.index(0, 0), "edited"));
  EXPECT_EQ(a->GetName(), "edited");
}

TEST(DataStorageTableModel, SubclassesFillTheirRowsThroughTheirOwnHooks)
{
  auto storage = mitk::DataStorage::New();
  storage->Add(SurfaceNode("a"));
  storage->Add(SurfaceNode("b"));
  RecordingModel model(storage, nullptr);
  // Two nodes were in the storage at construction, giving two calls.
  EXPECT_EQ(model.added, 2);
  EXPECT_EQ(model.rowCount(), 2);
  storage->Add(SurfaceNode("c"));
  EXPECT_EQ(model.added, 3);
}

TEST(DataStorageTableModel, OutlivesItsStorageAndItsNodes)
{
  auto storage = mitk::DataStorage::New();
  auto a = SurfaceNode("a");
  storage->Add(a);
  auto model = std::make_unique<QmitkDataStorageTableModel>(storage);
  // With the storage gone the rows drop to zero. The node and then the model are released after
  // it.
  storage = nullptr;
  EXPECT_EQ(model->rowCount(), 0);
  a = nullptr;
  model.reset();
}
