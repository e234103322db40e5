#pragma once

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkNodePredicateBase.h>

#include <QComboBox>

#include <vector>

// A combo box of the storage's nodes that pass a predicate, in storage order, showing their
// names. It follows additions, removals and renames. The first node inserted into an empty
// box becomes current; with automatic selection every new node does. Every change of the
// current node emits OnSelectionChanged (null when the box became empty).
class QmitkDataStorageComboBox : public QComboBox
{
  Q_OBJECT

public:
  explicit QmitkDataStorageComboBox(QWidget* parent = nullptr, bool autoSelectNewNodes = false);
  QmitkDataStorageComboBox(mitk::DataStorage* storage, const mitk::NodePredicateBase* predicate,
                           QWidget* parent = nullptr, bool autoSelectNewNodes = false);
  ~QmitkDataStorageComboBox() override;

  void SetDataStorage(mitk::DataStorage* storage);
  mitk::DataStorage* GetDataStorage() const { return m_DataStorage; }
  void SetPredicate(const mitk::NodePredicateBase* predicate);
  const mitk::NodePredicateBase* GetPredicate() const { return m_Predicate; }
  void SetAutoSelectNewItems(bool autoSelect) { m_AutoSelectNewNodes = autoSelect; }
  bool GetAutoSelectNewItems() const { return m_AutoSelectNewNodes; }

  // The current node, or null.
  mitk::DataNode::Pointer GetSelectedNode() const;
  mitk::DataNode::Pointer GetNode(int index) const;
  std::vector<mitk::DataNode*> GetNodes() const;
  int Find(const mitk::DataNode* node) const;
  void SetSelectedNode(const mitk::DataNode* node);

signals:
  void OnSelectionChanged(const mitk::DataNode* node);

private:
  void Reset();
  void NodeAdded(const mitk::DataNode* node);
  void NodeRemoved(const mitk::DataNode* node);
  void InsertNode(const mitk::DataNode* node);
  void RemoveNodeAt(int index);
  void NameChanged(const itk::Object* caller, const itk::EventObject& event);
  void StorageDeleted();
  void Detach();
  void CurrentIndexChanged(int index);

  struct Entry
  {
    mitk::DataNode* node = nullptr;
    mitk::PropertyList* propertyList = nullptr;
    unsigned long listObserver = 0;
    mitk::BaseProperty* nameProperty = nullptr;
    unsigned long nameObserver = 0;
  };
  void ObserveName(Entry& entry);

  mitk::DataStorage* m_DataStorage = nullptr;
  unsigned long m_StorageDeleteObserver = 0;
  mitk::NodePredicateBase::ConstPointer m_Predicate;
  std::vector<Entry> m_Entries;
  bool m_AutoSelectNewNodes = false;
  const mitk::DataNode* m_CurrentNode = nullptr;
};
