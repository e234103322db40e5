/*
 * Keeps a QComboBox in step with the nodes of a data storage: one item per node that passes the
 * optional predicate, in the same order as m_Entries. Storage add and remove events drive
 * InsertNode and RemoveNodeAt, and the storage's delete event drives StorageDeleted. ITK Modified
 * observers on each node's property list and name property drive NameChanged, which relabels
 * items. Each Entry holds observer tags that are removed before the entry is erased. Qt's
 * currentIndexChanged goes through CurrentIndexChanged to OnSelectionChanged, which fires only
 * when the selected node itself changes.
 */
#include "QmitkDataStorageComboBox.h"

#include <mitkPropertyKeys.h>
#include <mitkStringProperty.h>

#include <itkCommand.h>

QmitkDataStorageComboBox::QmitkDataStorageComboBox(QWidget* parent, bool autoSelectNewNodes)
  : QComboBox(parent), m_AutoSelectNewNodes(autoSelectNewNodes)
{
  // Connected before any item exists, so the first inserted item already reports its selection
  // through CurrentIndexChanged.
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &QmitkDataStorageComboBox::CurrentIndexChanged);
}

QmitkDataStorageComboBox::QmitkDataStorageComboBox(mitk::DataStorage* storage, const mitk::NodePredicateBase* predicate,
                                                   QWidget* parent, bool autoSelectNewNodes)
  : QmitkDataStorageComboBox(parent, autoSelectNewNodes)
{
  // Set before SetDataStorage so that the initial Reset already filters by it.
  m_Predicate = predicate;
  SetDataStorage(storage);
}

QmitkDataStorageComboBox::~QmitkDataStorageComboBox()
{
  // Without this, removing the items below would emit currentIndexChanged and OnSelectionChanged
  // while the widget is being destroyed.
  blockSignals(true);
  Detach();
}

void QmitkDataStorageComboBox::Detach()
{
  // Removes from the back so the indices of the remaining entries and combo items stay aligned
  // after each step.
  while (!m_Entries.empty())
    RemoveNodeAt(static_cast<int>(m_Entries.size()) - 1);
  if (m_DataStorage)
  {
    // Built the same way as the delegates added in SetDataStorage, so RemoveListener matches them.
    m_DataStorage->AddNodeEvent.RemoveListener(
      mitk::MessageDelegate1<QmitkDataStorageComboBox, const mitk::DataNode*>(this, &QmitkDataStorageComboBox::NodeAdded));
    m_DataStorage->RemoveNodeEvent.RemoveListener(mitk::MessageDelegate1<QmitkDataStorageComboBox, const mitk::DataNode*>(
      this, &QmitkDataStorageComboBox::NodeRemoved));
    m_DataStorage->RemoveObserver(m_StorageDeleteObserver);
    m_DataStorage = nullptr;
  }
}

void QmitkDataStorageComboBox::SetDataStorage(mitk::DataStorage* storage)
{
  // Same storage: nothing happens and Reset is not called, so the current items and selection
  // stay.
  if (m_DataStorage == storage)
    return;
  Detach();
  m_DataStorage = storage;
  if (m_DataStorage)
  {
    m_DataStorage->AddNodeEvent.AddListener(
      mitk::MessageDelegate1<QmitkDataStorageComboBox, const mitk::DataNode*>(this, &QmitkDataStorageComboBox::NodeAdded));
    m_DataStorage->RemoveNodeEvent.AddListener(mitk::MessageDelegate1<QmitkDataStorageComboBox, const mitk::DataNode*>(
      this, &QmitkDataStorageComboBox::NodeRemoved));
    auto command = itk::SimpleMemberCommand<QmitkDataStorageComboBox>::New();
    command->SetCallbackFunction(this, &QmitkDataStorageComboBox::StorageDeleted);
    m_StorageDeleteObserver = m_DataStorage->AddObserver(itk::DeleteEvent(), command);
  }
  // Also runs with a null storage, where it only empties the box.
  Reset();
}

void QmitkDataStorageComboBox::SetPredicate(const mitk::NodePredicateBase* predicate)
{
  m_Predicate = predicate;
  Reset();
}

void QmitkDataStorageComboBox::StorageDeleted()
{
  // The storage is going away: forget it without touching it again.
  m_DataStorage = nullptr;
  // Entries are still removed, which takes the observers off their properties and empties the box.
  while (!m_Entries.empty())
    RemoveNodeAt(static_cast<int>(m_Entries.size()) - 1);
}

void QmitkDataStorageComboBox::Reset()
{
  while (!m_Entries.empty())
    RemoveNodeAt(static_cast<int>(m_Entries.size()) - 1);
  if (!m_DataStorage)
    return;
  // Uses GetAll when no predicate is set; the order of the returned set becomes the item order.
  auto nodes = m_Predicate ? m_DataStorage->GetSubset(m_Predicate) : m_DataStorage->GetAll();
  for (auto it = nodes->Begin(); it != nodes->End(); ++it)
    InsertNode(it->Value());
}

void QmitkDataStorageComboBox::NodeAdded(const mitk::DataNode* node)
{
  // Ignores nodes already listed, so a node announced twice gets only one item.
  if (!node || Find(node) >= 0)
    return;
  if (m_Predicate && !m_Predicate->CheckNode(node))
    return;
  InsertNode(node);
}

void QmitkDataStorageComboBox::NodeRemoved(const mitk::DataNode* node)
{
  const int index = Find(node);
  if (index >= 0)
    RemoveNodeAt(index);
}

void QmitkDataStorageComboBox::ObserveName(Entry& entry)
{
  // Looks up the node's own name property. If it is the one already observed, the tag stays.
  // Otherwise the old observer comes off and, when a name property exists, a new Modified observer
  // goes on. A node without a name property keeps a tag of 0 and is tracked only through its
  // property list.
  mitk::BaseProperty* name = entry.node->GetProperty(mitk::PropertyKeys::Name, nullptr, false);
  if (name == entry.nameProperty)
    return;
  if (entry.nameProperty)
    entry.nameProperty->RemoveObserver(entry.nameObserver);
  entry.nameProperty = name;
  entry.nameObserver = 0;
  if (name)
  {
    auto command = itk::MemberCommand<QmitkDataStorageComboBox>::New();
    command->SetCallbackFunction(this, &QmitkDataStorageComboBox::NameChanged);
    entry.nameObserver = name->AddObserver(itk::ModifiedEvent(), command);
  }
}

void QmitkDataStorageComboBox::InsertNode(const mitk::DataNode* constNode)
{
  if (!constNode)
    return;
  Entry entry;
  entry.node = const_cast<mitk::DataNode*>(constNode);
  // Renames change the "name" property or, when the node had none, its property list.
  entry.propertyList = entry.node->GetPropertyList();
  auto command = itk::MemberCommand<QmitkDataStorageComboBox>::New();
  command->SetCallbackFunction(this, &QmitkDataStorageComboBox::NameChanged);
  entry.listObserver = entry.propertyList->AddObserver(itk::ModifiedEvent(), command);
  // entry.nameProperty is still null here, so ObserveName attaches the name observer whenever the
  // node has a name property.
  ObserveName(entry);
  m_Entries.push_back(entry);
  addItem(QString::fromStdString(entry.node->GetName()));
  // With auto-selection each new node becomes current; after Reset that is the last node inserted.
  if (m_AutoSelectNewNodes)
    setCurrentIndex(count() - 1);
}

void QmitkDataStorageComboBox::RemoveNodeAt(int index)
{
  if (index < 0 || index >= static_cast<int>(m_Entries.size()))
    return;
  // Copied so the tags are still at hand. The vector entry is erased before the combo item, so the
  // currentIndexChanged raised by removeItem is mapped against the updated m_Entries.
  Entry entry = m_Entries[static_cast<std::size_t>(index)];
  if (entry.nameProperty)
    entry.nameProperty->RemoveObserver(entry.nameObserver);
  if (entry.propertyList)
    entry.propertyList->RemoveObserver(entry.listObserver);
  m_Entries.erase(m_Entries.begin() + index);
  removeItem(index);
}

void QmitkDataStorageComboBox::NameChanged(const itk::Object* caller, const itk::EventObject&)
{
  // Checks every entry against the caller, which may be a name property or a property list.
  // ObserveName then picks up a name property that was added or replaced, and the text is set only
  // when it differs.
  for (std::size_t i = 0; i < m_Entries.size(); ++i)
  {
    Entry& entry = m_Entries[i];
    if (entry.nameProperty != caller && entry.propertyList != caller)
      continue;
    ObserveName(entry);
    const QString text = QString::fromStdString(entry.node->GetName());
    if (itemText(static_cast<int>(i)) != text)
      setItemText(static_cast<int>(i), text);
  }
}

mitk::DataNode::Pointer QmitkDataStorageComboBox::GetSelectedNode() const
{
  return GetNode(currentIndex());
}

mitk::DataNode::Pointer QmitkDataStorageComboBox::GetNode(int index) const
{
  // Also covers -1, which QComboBox reports when it is empty.
  if (index < 0 || index >= static_cast<int>(m_Entries.size()))
    return nullptr;
  return m_Entries[static_cast<std::size_t>(index)].node;
}

std::vector<mitk::DataNode*> QmitkDataStorageComboBox::GetNodes() const
{
  std::vector<mitk::DataNode*> nodes;
  for (const auto& e : m_Entries)
    nodes.push_back(e.node);
  return nodes;
}

int QmitkDataStorageComboBox::Find(const mitk::DataNode* node) const
{
  for (std::size_t i = 0; i < m_Entries.size(); ++i)
    if (m_Entries[i].node == node)
      return static_cast<int>(i);
  return -1;
}

void QmitkDataStorageComboBox::SetSelectedNode(const mitk::DataNode* node)
{
  const int index = Find(node);
  // Unknown or null nodes leave the selection unchanged.
  if (index >= 0)
    setCurrentIndex(index);
}

void QmitkDataStorageComboBox::CurrentIndexChanged(int index)
{
  // Removing an item before the current one shifts the index without changing the node,
  // which is no change of selection.
  mitk::DataNode* node = GetNode(index);
  // Example: items A, B, C with C current at index 2. Removing A moves the index to 1, GetNode(1)
  // is still C, so nothing is emitted.
  if (node == m_CurrentNode)
    return;
  m_CurrentNode = node;
  emit OnSelectionChanged(node);
}
