#pragma once

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkNodePredicateBase.h>

#include <QAbstractTableModel>

#include <map>
#include <vector>

// A table of the storage's nodes that pass a predicate (all nodes with data when it is null),
// one row per node in the order they arrived, with the columns "Name", "Data Type" and
// "Visibility". It follows additions and removals of the storage and changes of the rows'
// "name" and "visible" properties. Subclasses may change the columns through the virtual
// AddNode, RemoveNode and PropertyModified.
class QmitkDataStorageTableModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  QmitkDataStorageTableModel(mitk::DataStorage::Pointer storage, mitk::NodePredicateBase* predicate = nullptr,
                             QObject* parent = nullptr);
  ~QmitkDataStorageTableModel() override;

  mitk::DataStorage::Pointer GetDataStorage() const { return m_DataStorage; }
  mitk::NodePredicateBase::Pointer GetPredicate() const { return m_Predicate; }
  // The node of the index's row, or null.
  mitk::DataNode::Pointer GetNode(const QModelIndex& index) const;
  std::vector<mitk::DataNode*> GetNodeSet() const { return m_NodeSet; }

  void SetPredicate(mitk::NodePredicateBase* predicate);
  void SetDataStorage(mitk::DataStorage::Pointer storage);

  // Rebuilds the rows from the storage through RemoveNode and AddNode.
  void Reset();

  virtual void AddNode(const mitk::DataNode* node);
  virtual void RemoveNode(const mitk::DataNode* node);
  virtual void PropertyModified(const itk::Object* caller, const itk::EventObject& event);

  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
  // Ties a subclass's observer commands to this model.
  unsigned long ObserveProperty(mitk::BaseProperty* property);
  // Whether AddNode takes the node: events are not blocked, the node has data, passes the
  // predicate and is not a row yet.
  bool CanAddNode(const mitk::DataNode* node) const;
  // Adds the node as the last row; removes the row at the position (no bounds check).
  void AppendRow(const mitk::DataNode* node);
  void RemoveRow(int row);

  mitk::DataStorage* m_DataStorage = nullptr;
  mitk::NodePredicateBase::Pointer m_Predicate;
  std::vector<mitk::DataNode*> m_NodeSet;
  bool m_BlockEvents = false;

private:
  void Attach();
  void Detach();
  void StorageDeleted();
  void StorageNodeAdded(const mitk::DataNode* node);
  void StorageNodeRemoved(const mitk::DataNode* node);

  unsigned long m_StorageDeleteObserver = 0;
  // Observed properties are kept alive until their observers are removed.
  std::map<mitk::BaseProperty::Pointer, unsigned long> m_NameObservers;
  std::map<mitk::BaseProperty::Pointer, unsigned long> m_VisibilityObservers;
};
