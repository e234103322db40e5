/*
 * Mirrors a data storage as a one-column Qt tree. Each shown node's Item sits under the Item of
 * its first source, or otherwise at the invisible root. m_Items maps nodes to their Items for
 * lookup, and each Item owns its children by unique_ptr. Storage add, remove and delete events
 * drive NodeAdded, NodeRemoved and StorageDeleted. ITK Modified observers on each node's property
 * list, name and visible properties run through ItemCommand to ItemChanged, which re-observes the
 * node and emits dataChanged; Clear and NodeRemoved unobserve items before destroying them.
 */
#include "QmitkDataStorageTreeModel.h"

#include "QmitkNodeDescriptorManager.h"

#include <mitkProperties.h>
#include <mitkRenderingManager.h>

#include <itkCommand.h>

#include <algorithm>

// Tree node of the model. Its address is the internal pointer of its QModelIndex, and its parent
// owns it through children.
struct QmitkDataStorageTreeModel::Item
{
  mitk::DataNode* node = nullptr;
  Item* parent = nullptr;
  std::vector<std::unique_ptr<Item>> children;

  // Observed objects are held until their observers are removed.
  mitk::PropertyList::Pointer propertyList;
  unsigned long listObserver = 0;
  mitk::BaseProperty::Pointer name;
  unsigned long nameObserver = 0;
  mitk::BaseProperty::Pointer visible;
  unsigned long visibleObserver = 0;

  // Linear search in the parent's children. The root returns 0, and an item missing from its
  // parent returns -1.
  int Row() const
  {
    if (!parent)
      return 0;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
      if (parent->children[i].get() == this)
        return static_cast<int>(i);
    return -1;
  }
};

namespace
{
  using NodeDelegate = mitk::MessageDelegate1<QmitkDataStorageTreeModel, const mitk::DataNode*>;
}

QmitkDataStorageTreeModel::QmitkDataStorageTreeModel(mitk::DataStorage* storage, QObject* parent)
  : QAbstractItemModel(parent), m_Root(std::make_unique<Item>())
{
  // m_Root already exists here, which Rebuild and Clear rely on.
  SetDataStorage(storage);
}

QmitkDataStorageTreeModel::~QmitkDataStorageTreeModel()
{
  // Detach first so that no storage event reaches the model while Clear tears down the items.
  Detach();
  Clear();
}

void QmitkDataStorageTreeModel::SetDataStorage(mitk::DataStorage* storage)
{
  if (m_DataStorage == storage)
    return;
  Detach();
  m_DataStorage = storage;
  Attach();
  Rebuild();
}

void QmitkDataStorageTreeModel::Attach()
{
  if (!m_DataStorage)
    return;
  m_DataStorage->AddNodeEvent.AddListener(NodeDelegate(this, &QmitkDataStorageTreeModel::NodeAdded));
  m_DataStorage->RemoveNodeEvent.AddListener(NodeDelegate(this, &QmitkDataStorageTreeModel::NodeRemoved));
  auto command = itk::SimpleMemberCommand<QmitkDataStorageTreeModel>::New();
  command->SetCallbackFunction(this, &QmitkDataStorageTreeModel::StorageDeleted);
  m_StorageDeleteObserver = m_DataStorage->AddObserver(itk::DeleteEvent(), command);
}

void QmitkDataStorageTreeModel::Detach()
{
  if (!m_DataStorage)
    return;
  m_DataStorage->AddNodeEvent.RemoveListener(NodeDelegate(this, &QmitkDataStorageTreeModel::NodeAdded));
  m_DataStorage->RemoveNodeEvent.RemoveListener(NodeDelegate(this, &QmitkDataStorageTreeModel::NodeRemoved));
  m_DataStorage->RemoveObserver(m_StorageDeleteObserver);
  m_DataStorage = nullptr;
}

void QmitkDataStorageTreeModel::StorageDeleted()
{
  // Listeners are not removed from a storage that is being deleted.
  m_DataStorage = nullptr;
  beginResetModel();
  Clear();
  endResetModel();
}

void QmitkDataStorageTreeModel::Clear()
{
  // Iterative walk over every item, root included, that removes all observers before the children
  // vectors release the items.
  std::vector<Item*> stack{m_Root.get()};
  while (!stack.empty())
  {
    Item* item = stack.back();
    stack.pop_back();
    Unobserve(item);
    for (auto& child : item->children)
      stack.push_back(child.get());
  }
  m_Root->children.clear();
  m_Items.clear();
}

void QmitkDataStorageTreeModel::Rebuild()
{
  // The reset covers only emptying the tree; rows are then added one at a time through NodeAdded
  // with insert signals.
  beginResetModel();
  Clear();
  endResetModel();
  if (!m_DataStorage)
    return;
  // Nodes arrive in storage order. A node whose source is shown but not yet added lands at the
  // root, because ParentItemFor falls back to m_Root when Find fails.
  auto all = m_DataStorage->GetAll();
  for (auto it = all->Begin(); it != all->End(); ++it)
    NodeAdded(it->Value());
}

bool QmitkDataStorageTreeModel::IsShown(const mitk::DataNode* node) const
{
  bool helper = false;
  // Hidden only when the node has a "helper object" property that is true; null nodes are never
  // shown.
  return node && !(node->GetBoolProperty("helper object", helper) && helper);
}

QmitkDataStorageTreeModel::Item* QmitkDataStorageTreeModel::Find(const mitk::DataNode* node) const
{
  auto it = m_Items.find(node);
  return it != m_Items.end() ? it->second : nullptr;
}

QmitkDataStorageTreeModel::Item* QmitkDataStorageTreeModel::ParentItemFor(const mitk::DataNode* node,
                                                                         const mitk::DataNode* ignored) const
{
  // Only the first source that is not ignored decides. A hidden source yields nullptr, so
  // NodeAdded skips the node. Without any such source, the node goes to the root.
  auto sources = m_DataStorage->GetSources(node);
  for (auto it = sources->Begin(); it != sources->End(); ++it)
  {
    const mitk::DataNode* source = it->Value();
    if (source == ignored)
      continue;
    if (!IsShown(source))
      return nullptr;
    Item* parent = Find(source);
    return parent ? parent : m_Root.get();
  }
  return m_Root.get();
}

void QmitkDataStorageTreeModel::NodeAdded(const mitk::DataNode* node)
{
  // A storage is needed for ParentItemFor; hidden and already listed nodes are skipped.
  if (!m_DataStorage || !IsShown(node) || Find(node))
    return;
  Item* parent = ParentItemFor(node);
  if (!parent)
    return;
  const int row = static_cast<int>(parent->children.size());
  // The Item is registered in m_Items and observed between beginInsertRows and endInsertRows, so
  // the view never sees a row without its Item.
  beginInsertRows(IndexOf(parent), row, row);
  auto item = std::make_unique<Item>();
  item->node = const_cast<mitk::DataNode*>(node);
  item->parent = parent;
  m_Items[node] = item.get();
  Observe(item.get());
  parent->children.push_back(std::move(item));
  endInsertRows();
}

void QmitkDataStorageTreeModel::NodeRemoved(const mitk::DataNode* node)
{
  Item* item = Find(node);
  if (!item)
    return;
  // The derivations stay in the storage: each moves under its next source, or to the top.
  while (!item->children.empty())
  {
    const int last = static_cast<int>(item->children.size()) - 1;
    // ParentItemFor skips the removed node itself. A hidden source, or an answer that is the item
    // being removed, sends the child to the root instead.
    Item* destination = ParentItemFor(item->children.back()->node, node);
    if (!destination || destination == item)
      destination = m_Root.get();
    const int destinationRow = static_cast<int>(destination->children.size());
    // Always moves the last child, so the source row stays last. With three children, rows 2, 1
    // and 0 move in that order, each appended at the end of its destination.
    beginMoveRows(IndexOf(item), last, last, IndexOf(destination), destinationRow);
    std::unique_ptr<Item> child = std::move(item->children.back());
    item->children.pop_back();
    child->parent = destination;
    destination->children.push_back(std::move(child));
    endMoveRows();
  }
  Item* parent = item->parent;
  // The children are gone by now, so removing this single row drops no descendants.
  const int row = item->Row();
  beginRemoveRows(IndexOf(parent), row, row);
  // Observers come off before erase destroys the Item, because each ItemCommand holds a raw Item
  // pointer.
  Unobserve(item);
  m_Items.erase(node);
  parent->children.erase(parent->children.begin() + row);
  endRemoveRows();
}

// Tells the model which row's node changed.
class QmitkDataStorageTreeModel::ItemCommand : public itk::Command
{
public:
  using Self = ItemCommand;
  using Pointer = itk::SmartPointer<Self>;
  itkNewMacro(Self);
  // ITK may call either overload; the non-const one forwards, so both end in ItemChanged with the
  // stored item.
  void Execute(itk::Object* caller, const itk::EventObject& event) override
  {
    Execute(static_cast<const itk::Object*>(caller), event);
  }
  void Execute(const itk::Object*, const itk::EventObject&) override { model->ItemChanged(item); }

  QmitkDataStorageTreeModel* model = nullptr;
  Item* item = nullptr;
};

void QmitkDataStorageTreeModel::Observe(Item* item)
{
  auto observe = [this, item](itk::Object* object) {
    auto command = ItemCommand::New();
    command->model = this;
    command->item = item;
    return object->AddObserver(itk::ModifiedEvent(), command);
  };
  // A replaced list or property is a new object: observe the current ones.
  auto follow = [&](auto* current, auto& held, unsigned long& tag) {
    // Unchanged object: its observer stays. Otherwise the old observer comes off, the smart
    // pointer takes the new object (or null), and the tag is 0 when there is no object.
    if (current == held.GetPointer())
      return;
    if (held)
      held->RemoveObserver(tag);
    held = current;
    tag = current ? observe(current) : 0;
  };
  // Called again from ItemChanged, so a change that swaps the name property or the whole list
  // moves the observers to the new objects.
  follow(item->node->GetPropertyList(), item->propertyList, item->listObserver);
  follow(item->node->GetProperty("name", nullptr, false), item->name, item->nameObserver);
  follow(item->node->GetProperty("visible", nullptr, false), item->visible, item->visibleObserver);
}

void QmitkDataStorageTreeModel::Unobserve(Item* item)
{
  if (item->propertyList)
    item->propertyList->RemoveObserver(item->listObserver);
  if (item->name)
    item->name->RemoveObserver(item->nameObserver);
  if (item->visible)
    item->visible->RemoveObserver(item->visibleObserver);
  // Dropping the held pointers means a later Observe starts from nothing and attaches fresh
  // observers.
  item->propertyList = nullptr;
  item->name = nullptr;
  item->visible = nullptr;
}

void QmitkDataStorageTreeModel::ItemChanged(Item* item)
{
  Observe(item);
  const QModelIndex index = IndexOf(item);
  // Only the item's own index is reported; its parents are not notified.
  emit dataChanged(index, index);
}

QModelIndex QmitkDataStorageTreeModel::IndexOf(const Item* item) const
{
  if (!item || item == m_Root.get())
    return QModelIndex();
  // Column is always 0, matching columnCount.
  return createIndex(item->Row(), 0, const_cast<Item*>(item));
}

mitk::DataNode* QmitkDataStorageTreeModel::GetNode(const QModelIndex& index) const
{
  // Rejects indexes from other models, whose internal pointers are not Items.
  if (!index.isValid() || index.model() != this)
    return nullptr;
  return static_cast<Item*>(index.internalPointer())->node;
}

QModelIndex QmitkDataStorageTreeModel::GetIndex(const mitk::DataNode* node) const
{
  Item* item = Find(node);
  return item ? IndexOf(item) : QModelIndex();
}

std::vector<mitk::DataNode*> QmitkDataStorageTreeModel::GetNodes() const
{
  std::vector<mitk::DataNode*> nodes;
  std::vector<const Item*> stack;
  // Children are pushed in reverse so they pop in order, giving a pre-order list. For example,
  // root children A and B with C under A yield A, C, B.
  for (auto it = m_Root->children.rbegin(); it != m_Root->children.rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty())
  {
    const Item* item = stack.back();
    stack.pop_back();
    nodes.push_back(item->node);
    for (auto it = item->children.rbegin(); it != item->children.rend(); ++it)
      stack.push_back(it->get());
  }
  return nodes;
}

QModelIndex QmitkDataStorageTreeModel::index(int row, int column, const QModelIndex& parent) const
{
  if (column != 0 || row < 0)
    return QModelIndex();
  // An invalid parent stands for the root.
  const Item* parentItem = parent.isValid() ? static_cast<Item*>(parent.internalPointer()) : m_Root.get();
  if (row >= static_cast<int>(parentItem->children.size()))
    return QModelIndex();
  return createIndex(row, 0, parentItem->children[static_cast<std::size_t>(row)].get());
}

QModelIndex QmitkDataStorageTreeModel::parent(const QModelIndex& child) const
{
  if (!child.isValid())
    return QModelIndex();
  return IndexOf(static_cast<Item*>(child.internalPointer())->parent);
}

int QmitkDataStorageTreeModel::rowCount(const QModelIndex& parent) const
{
  // Only column 0 has children.
  if (parent.column() > 0)
    return 0;
  const Item* item = parent.isValid() ? static_cast<Item*>(parent.internalPointer()) : m_Root.get();
  return static_cast<int>(item->children.size());
}

int QmitkDataStorageTreeModel::columnCount(const QModelIndex&) const
{
  return 1;
}

QVariant QmitkDataStorageTreeModel::data(const QModelIndex& index, int role) const
{
  mitk::DataNode* node = GetNode(index);
  if (!node)
    return QVariant();
  switch (role)
  {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(node->GetName());
    case Qt::DecorationRole:
      // The icon comes from the node descriptor that the manager picks for this node.
      return QmitkNodeDescriptorManager::GetInstance()->GetDescriptor(node)->GetIcon(node);
    case Qt::CheckStateRole:
      return node->IsVisible(nullptr) ? Qt::Checked : Qt::Unchecked;
    default:
      return QVariant();
  }
}

bool QmitkDataStorageTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  mitk::DataNode* node = GetNode(index);
  if (!node)
    return false;
  if (role == Qt::CheckStateRole)
  {
    // Also asks every render window to redraw so the visibility change shows.
    node->SetVisibility(value.toInt() == Qt::Checked);
    mitk::RenderingManager::GetInstance()->RequestUpdateAll();
  }
  else if (role == Qt::EditRole)
  {
    const QString name = value.toString();
    // Empty names are refused and leave the node unchanged.
    if (name.isEmpty())
      return false;
    node->SetName(name.toStdString());
  }
  else
  {
    return false;
  }
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags QmitkDataStorageTreeModel::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  // Every valid item can be selected, checked and renamed.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
}

QVariant QmitkDataStorageTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return tr("Name");
  return QVariant();
}
