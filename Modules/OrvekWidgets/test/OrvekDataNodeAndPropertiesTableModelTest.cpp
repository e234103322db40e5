/*
 * Checks the table model against a storage of nodes marked "region". It covers columns and
 * headers, cell values and colour backgrounds, read-only setData, and rows that follow the
 * storage. It also checks one change notice per changed cell, observers released whether the model
 * or the storage goes first, and selections turned into ordered node lists. Each test starts with
 * two regions, "first" red and "second" green, added before the model is built, so their rows come
 * from construction and later rows from the storage's additions.
 */
#include "OrvekDataNodeAndPropertiesTableModel.h"

#include <mitkColorProperty.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>
#include <mitkStringProperty.h>

#include <QColor>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using Orvek::Widgets::DataNodeAndPropertiesTableModel;

namespace
{
  // Minimal data: a region node needs data to become a row, as the "no data" node shows.
  class Empty : public mitk::BaseData
  {
  public:
    mitkClassMacro(Empty, mitk::BaseData);
    itkFactorylessNewMacro(Self);
  };

  class TableModel : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      storage = mitk::DataStorage::New();
      // Rows are the nodes marked "region".
      predicate = mitk::NodePredicateProperty::New("region", mitk::BoolProperty::New(true));
      first = AddRegion("first", 1, 0, 0);
      second = AddRegion("second", 0, 1, 0);
    }

    // Passing withData as false makes a region node that has no data.
    mitk::DataNode::Pointer AddRegion(const char* name, float r, float g, float b, bool withData = true)
    {
      auto node = mitk::DataNode::New();
      if (withData)
        node->SetData(Empty::New());
      node->SetName(name);
      node->SetColor(r, g, b);
      node->SetBoolProperty("region", true);
      storage->Add(node);
      return node;
    }

    // The default columns Name and Color give one selectable cell per row.
    std::unique_ptr<DataNodeAndPropertiesTableModel> MakeModel(QList<QString> names = {"Name", "Color"})
    {
      return std::make_unique<DataNodeAndPropertiesTableModel>(storage, predicate, nullptr, names);
    }

    mitk::DataStorage::Pointer storage;
    mitk::NodePredicateProperty::Pointer predicate;
    mitk::DataNode::Pointer first, second;
  };

  // Records every dataChanged as (top row, top column, bottom row, bottom column).
  struct ChangeLog
  {
    // Every notice should carry no role list, which is how the model emits dataChanged for a
    // single cell.
    explicit ChangeLog(QAbstractItemModel* model)
    {
      QObject::connect(model, &QAbstractItemModel::dataChanged,
                       [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                         changes.push_back({a.row(), a.column(), b.row(), b.column()});
                         EXPECT_TRUE(roles.isEmpty());
                       });
    }
    std::vector<std::array<int, 4>> changes;
  };
}

TEST_F(TableModel, ColumnsAndHeaders)
{
  auto model = MakeModel({"Name", "Color", "OPACITY", "visible"});
  EXPECT_EQ(model->columnCount(), 4);
  // The count ignores the parent index.
  EXPECT_EQ(model->columnCount(model->index(0, 0)), 4);
  EXPECT_EQ(model->rowCount(), 2);
  const char* expected[] = {"Name", "Color", "Opacity", "Visible"};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), expected[c]);
  // Row 2 is past the two rows, yet still numbered 3, since vertical headers do not check the row
  // count.
  for (int r = 0; r < 3; ++r)
  {
    const QVariant header = model->headerData(r, Qt::Vertical);
    EXPECT_EQ(header.typeId(), QMetaType::UInt);
    EXPECT_EQ(header.toUInt(), static_cast<unsigned int>(r + 1));
  }
  EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
  // Section 9 has no column and so no title.
  EXPECT_FALSE(model->headerData(9, Qt::Horizontal).isValid());
}

TEST_F(TableModel, CellsShowPropertiesAndColourAsBackground)
{
  auto model = MakeModel({"Name", "Color", "Missing"});
  const QModelIndex name = model->index(0, 0);
  const QModelIndex color = model->index(0, 1);
  EXPECT_EQ(model->data(name).toString(), "first");
  // The colour cell has no text, only a background.
  EXPECT_FALSE(model->data(color).isValid());
  // The node colour (1, 0, 0) comes back as QColor(255, 0, 0).
  EXPECT_EQ(model->data(color, Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
  EXPECT_EQ(model->data(model->index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
  EXPECT_FALSE(model->data(model->index(0, 2)).isValid());
  EXPECT_FALSE(model->data(name, Qt::ToolTipRole).isValid());
  EXPECT_FALSE(model->data(QModelIndex()).isValid());
  // The model hands out the node's own property object, not a copy.
  EXPECT_EQ(model->GetBaseProperty(name), first->GetProperty("name"));

  // Properties of the node's data are the fallback.
  first->GetData()->SetProperty("missing", mitk::StringProperty::New("from data"));
  EXPECT_EQ(model->data(model->index(0, 2)).toString(), "from data");

  EXPECT_TRUE(model->flags(name) & Qt::ItemIsSelectable);
  EXPECT_FALSE(model->flags(color) & Qt::ItemIsSelectable);
  EXPECT_TRUE(model->flags(color) & Qt::ItemIsEnabled);
}

TEST_F(TableModel, SetDataStoresNothing)
{
  auto model = MakeModel();
  // setData reports success, yet neither the name nor the colour changes.
  EXPECT_TRUE(model->setData(model->index(0, 0), QString("renamed")));
  EXPECT_TRUE(model->setData(model->index(0, 1), QColor(0, 0, 255), Qt::BackgroundRole));
  EXPECT_EQ(first->GetName(), "first");
  float rgb[3];
  first->GetColor(rgb);
  EXPECT_EQ(rgb[0], 1.0f);
}

TEST_F(TableModel, RowsFollowTheStorage)
{
  auto model = MakeModel();
  auto third = AddRegion("third", 0, 0, 1);
  // Rows need data and must pass the predicate: neither this node nor the next one becomes a row.
  AddRegion("no data", 0, 0, 1, false);
  auto other = mitk::DataNode::New();
  other->SetData(Empty::New());
  storage->Add(other); // fails the predicate
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->GetNode(model->index(2, 0)).GetPointer(), third.GetPointer());

  // Adding a node that is already shown adds no row.
  model->AddNode(third); // already a row
  EXPECT_EQ(model->rowCount(), 3);

  // Removing the first row shifts the rest up.
  storage->Remove(first);
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), "second");
  EXPECT_EQ(model->data(model->index(1, 0)).toString(), "third");
}

TEST_F(TableModel, PropertyChangesRefreshExactlyTheirCell)
{
  auto model = MakeModel();
  auto later = AddRegion("later", 0, 0, 1);
  ChangeLog log(model.get());

  struct Case
  {
    const char* what;
    std::function<void()> change;
    std::array<int, 4> cell;
  };
  // Cells are given as (top row, top column, bottom row, bottom column). Nodes present at
  // construction are checked alongside "later", whose row was added through the storage.
  const Case cases[] = {
    {"rename a node present at construction", [&] { first->SetName("renamed"); }, {0, 0, 0, 0}},
    {"recolour a node present at construction", [&] { second->SetColor(0.5f, 0.5f, 0.5f); }, {1, 1, 1, 1}},
    {"rename a node added later", [&] { later->SetName("later renamed"); }, {2, 0, 2, 0}},
    {"recolour a node added later", [&] { later->SetColor(1.0f, 1.0f, 1.0f); }, {2, 1, 2, 1}},
  };
  for (const auto& c : cases)
  {
    log.changes.clear();
    c.change();
    // Exactly one notice per change, for exactly that cell.
    ASSERT_EQ(log.changes.size(), 1u) << c.what;
    EXPECT_EQ(log.changes[0], c.cell) << c.what;
  }
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), "renamed");

  // A property that appears after the row was added is not followed.
  log.changes.clear();
  later->SetStringProperty("opacity", "x");
  EXPECT_TRUE(log.changes.empty());

  // Removed rows are no longer followed.
  storage->Remove(first);
  log.changes.clear();
  first->SetName("gone");
  EXPECT_TRUE(log.changes.empty());
}

TEST_F(TableModel, DestroyedModelIsNoLongerCalled)
{
  auto model = MakeModel();
  int changes = 0;
  QObject::connect(model.get(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
  // After the destructor has detached its observers, property changes reach nothing.
  model.reset();
  first->SetName("after");
  second->SetColor(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(changes, 0);
}

TEST_F(TableModel, StorageDestroyedBeforeTheModel)
{
  auto model = MakeModel();
  // Dropping the fixture's pointers frees the storage and nodes; the model loses its rows but
  // still holds the observed properties until it is destroyed.
  storage = nullptr;
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(model->rowCount(), 0);
  model.reset(); // must not touch freed properties
}

TEST_F(TableModel, SelectionTurnsIntoNodes)
{
  auto model = MakeModel();
  QTableView view;
  view.setModel(model.get());
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  // MultiSelection makes selectRow toggle, so selecting row 1 again below deselects it.
  view.setSelectionMode(QAbstractItemView::MultiSelection);

  std::vector<mitk::DataNode*> selected;
  QObject::connect(view.selectionModel(), &QItemSelectionModel::selectionChanged,
                   [&](const QItemSelection& s, const QItemSelection& d) {
                     Orvek::Widgets::UpdateSelected(&view, s, d, selected);
                   });

  view.selectRow(1);
  view.selectRow(0);
  // One selectable cell per row: the colour column is not selectable.
  EXPECT_EQ(selected, (std::vector<mitk::DataNode*>{second.GetPointer(), first.GetPointer()}));
  // The live selection holds one index per row, so two nodes.
  EXPECT_EQ(Orvek::Widgets::IndicesToNodes(&view, view.selectionModel()->selection()).size(), 2u);

  view.selectRow(1); // toggles row 1 off
  EXPECT_EQ(selected, std::vector<mitk::DataNode*>{first.GetPointer()});

  // Deselecting a node that is not in the list changes nothing.
  std::vector<mitk::DataNode*> list{first.GetPointer()};
  // Both cells of the second row, which holds the node "second".
  QItemSelection rowTwo(model->index(1, 0), model->index(1, 1));
  Orvek::Widgets::UpdateSelected(&view, QItemSelection(), rowTwo, list);
  EXPECT_EQ(list, std::vector<mitk::DataNode*>{first.GetPointer()});

  // Without a view, no node can be found.
  EXPECT_TRUE(Orvek::Widgets::IndicesToNodes(nullptr, rowTwo).empty());
}
