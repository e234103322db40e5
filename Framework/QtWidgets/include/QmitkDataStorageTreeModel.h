#pragma once

#include <mitkDataNode.h>
#include <mitkDataStorage.h>

#include <QAbstractItemModel>

#include <memory>
#include <unordered_map>
#include <vector>

// The storage's nodes as a tree: a node's parent row is its first direct source; nodes
// without a source (or whose source is not shown) are top-level rows. Rows keep the order
// in which the nodes arrived. Nodes flagged "helper object" are left out, with their
// derivations. One column: the node's name, the icon of its descriptor and a check box for
// its "visible" property. The model follows additions, removals, renames and visibility
// changes; the derivations of a removed node move under their next source (or to the top
// level).
class QmitkDataStorageTreeModel : public QAbstractItemModel
{
  Q_OBJECT

public:
  explicit QmitkDataStorageTreeModel(mitk::DataStorage* storage, QObject* parent = nullptr);
  ~QmitkDataStorageTreeModel() override;

  void SetDataStorage(mitk::DataStorage* storage);
  mitk::DataStorage* GetDataStorage() const { return m_DataStorage; }

  // The node of a row, or null.
  mitk::DataNode* GetNode(const QModelIndex& index) const;
  // The row of a node, invalid when the node is not shown.
  QModelIndex GetIndex(const mitk::DataNode* node) const;
  // The shown nodes, depth first in row order.
  std::vector<mitk::DataNode*> GetNodes() const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Check state sets "visible"; editing the text renames the node.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  struct Item;
  class ItemCommand;

  void Attach();
  void Detach();
  void Clear();
  void Rebuild();
  void StorageDeleted();
  void NodeAdded(const mitk::DataNode* node);
  void NodeRemoved(const mitk::DataNode* node);
  // A property of the row's node changed.
  void ItemChanged(Item* item);

  bool IsShown(const mitk::DataNode* node) const;
  Item* Find(const mitk::DataNode* node) const;
  // The row under which the node belongs, skipping one source; null below a hidden source.
  Item* ParentItemFor(const mitk::DataNode* node, const mitk::DataNode* ignored = nullptr) const;
  QModelIndex IndexOf(const Item* item) const;
  void Observe(Item* item);
  void Unobserve(Item* item);

  mitk::DataStorage* m_DataStorage = nullptr;
  unsigned long m_StorageDeleteObserver = 0;
  std::unique_ptr<Item> m_Root;
  std::unordered_map<const mitk::DataNode*, Item*> m_Items;
};
