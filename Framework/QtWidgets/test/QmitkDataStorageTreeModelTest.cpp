#include <QmitkDataStorageTreeModel.h>

#include <mitkDataStorage.h>
#include <mitkProperties.h>
#include <mitkSurface.h>
#include <mitkTestingData.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
  mitk::DataNode::Pointer Node(const char* name)
  {
    return mitk::test::MakeNode(mitk::Surface::New(), name);
  }

  // "name(child child ...)" for the rows under the index.
  std::string Outline(const QmitkDataStorageTreeModel& model, const QModelIndex& parent = QModelIndex())
  {
    std::string text;
    for (int row = 0; row < model.rowCount(parent); ++row)
    {
      const QModelIndex index = model.index(row, 0, parent);
      if (!text.empty())
        text += " ";
      text += model.data(index).toString().toStdString();
      if (model.rowCount(index) > 0)
        text += "(" + Outline(model, index) + ")";
    }
    return text;
  }
}

TEST(DataStorageTreeModel, TreeFollowsTheSourceGraph)
{
  auto storage = mitk::DataStorage::New();
  auto anat = Node("anat");
  auto rois = Node("rois");
  auto cube = Node("cube");
  auto mask = Node("mask");
  storage->Add(anat);
  storage->Add(rois);
  storage->Add(cube, rois);
  QmitkDataStorageTreeModel model(storage);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(Outline(model), "anat rois(cube)");

  // A node with several sources sits under the first one.
  auto sources = mitk::DataStorage::SetOfObjects::New();
  sources->InsertElement(0, cube);
  sources->InsertElement(1, anat);
  storage->Add(mask, sources);
  EXPECT_EQ(Outline(model), "anat rois(cube(mask))");
  EXPECT_EQ(model.GetNode(model.GetIndex(mask)), mask.GetPointer());
  EXPECT_EQ(model.GetNodes(), std::vector<mitk::DataNode*>({anat, rois, cube, mask}));

  // Helper objects and what derives from them are not shown.
  auto plane = Node("plane");
  plane->SetBoolProperty("helper object", true);
  storage->Add(plane);
  storage->Add(Node("on plane"), plane);
  EXPECT_EQ(Outline(model), "anat rois(cube(mask))");
  EXPECT_FALSE(model.GetIndex(plane).isValid());

  // Removing a node moves its derivations under their next source, or to the top level;
  // they stay in the storage.
  storage->Remove(cube);
  EXPECT_EQ(Outline(model), "anat(mask) rois");
  storage->Remove(rois);
  EXPECT_EQ(Outline(model), "anat(mask)");
  storage->Remove(anat);
  EXPECT_EQ(Outline(model), "mask");
  storage->Add(anat);

  // A model built on a filled storage shows the same tree.
  storage->Add(Node("late"), anat);
  QmitkDataStorageTreeModel second(storage);
  EXPECT_EQ(Outline(second), Outline(model));
  EXPECT_EQ(Outline(model), "mask anat(late)");
}

TEST(DataStorageTreeModel, VisibilityCheckBoxAndNameFollowTheNode)
{
  auto storage = mitk::DataStorage::New();
  auto node = Node("lines");
  storage->Add(node);
  QmitkDataStorageTreeModel model(storage);
  const QModelIndex index = model.GetIndex(node);
  ASSERT_TRUE(index.isValid());
  EXPECT_TRUE(model.flags(index) & Qt::ItemIsUserCheckable);
  EXPECT_EQ(model.data(index, Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_FALSE(model.data(index, Qt::DecorationRole).value<QIcon>().isNull());

  // The check box sets "visible".
  EXPECT_TRUE(model.setData(index, Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_FALSE(node->IsVisible(nullptr));
  EXPECT_EQ(model.data(index, Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // Changes made elsewhere reach the view, also after a property was replaced by another
  // object of a new type.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  node->SetVisibility(true);
  EXPECT_EQ(model.data(index, Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_GE(changed.count(), 1);
  changed.clear();
  node->SetName("renamed");
  EXPECT_EQ(model.data(index).toString(), "renamed");
  EXPECT_GE(changed.count(), 1);
  changed.clear();
  node->SetProperty("visible", mitk::IntProperty::New(0));
  node->SetVisibility(false);
  EXPECT_GE(changed.count(), 1);
  changed.clear();
  node->SetVisibility(true);
  EXPECT_GE(changed.count(), 1);

  // A property object shared by two nodes updates both rows.
  auto twin = Node("twin");
  storage->Add(twin);
  twin->SetProperty("visible", node->GetProperty("visible"));
  changed.clear();
  node->SetVisibility(false);
  EXPECT_EQ(model.data(model.GetIndex(twin), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(changed.count(), 2);
  storage->Remove(twin);
  changed.clear();
  node->SetVisibility(true);
  EXPECT_EQ(changed.count(), 1);

  // Renaming through the model; an empty name is refused.
  EXPECT_TRUE(model.setData(index, "edited", Qt::EditRole));
  EXPECT_EQ(node->GetName(), "edited");
  EXPECT_FALSE(model.setData(index, "", Qt::EditRole));
  EXPECT_EQ(node->GetName(), "edited");
}

TEST(DataStorageTreeModel, OutlivesOrLosesItsStorage)
{
  auto model = std::make_unique<QmitkDataStorageTreeModel>(nullptr);
  {
    auto storage = mitk::DataStorage::New();
    storage->Add(Node("a"));
    model->SetDataStorage(storage);
    EXPECT_EQ(model->rowCount(), 1);
  }
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(model->GetDataStorage(), nullptr);

  auto storage = mitk::DataStorage::New();
  auto node = Node("b");
  storage->Add(node);
  model->SetDataStorage(storage);
  model.reset();
  // Without the model the node's properties change without observers.
  node->SetName("c");
  storage->Remove(node);
}
