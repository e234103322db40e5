/*
 * Presents the nodes of a data storage as a three-column Qt table: name (editable), data type, and
 * visibility (checkable). Storage add and remove events feed AddNode and RemoveNode. These keep
 * m_NodeSet, which is the row order, together with two maps from the observed name and visible
 * properties to their ITK observer tags. PropertyModified turns Modified events of those
 * properties into dataChanged for the matching cell. m_BlockEvents, set by the destructor, makes
 * adds, removes and property events do nothing.
 */
#include "QmitkDataStorageTableModel.h"

#include <mitkBaseData.h>
#include <mitkProperties.h>
#include <mitkPropertyKeys.h>
#include <mitkStringProperty.h>

#include <itkCommand.h>

#include <algorithm>

QmitkDataStorageTableModel::QmitkDataStorageTableModel(mitk::DataStorage::Pointer storage,
                                                       mitk::NodePredicateBase* predicate, QObject* parent)
  : QAbstractTableModel(parent), m_Predicate(predicate)
{
  SetDataStorage(storage);
}

QmitkDataStorageTableModel::~QmitkDataStorageTableModel()
{
  // Set first so that the removals below and any storage events during teardown change no rows.
  m_BlockEvents = true;
  // Observers are removed straight from the maps, because RemoveNode does nothing while events are
  // blocked.
  for (auto& entry : m_NameObservers)
    entry.first->RemoveObserver(entry.second);
  for (auto& entry : m_VisibilityObservers)
    entry.first->RemoveObserver(entry.second);
  m_NameObservers.clear();
  m_VisibilityObservers.clear();
  Detach();
}

void QmitkDataStorageTableModel::Attach()
{
  if (!m_DataStorage)
    return;
  m_DataStorage->AddNodeEvent.AddListener(mitk::MessageDelegate1<QmitkDataStorageTableModel, const mitk::DataNode*>(
    this, &QmitkDataStorageTableModel::StorageNodeAdded));
  m_DataStorage->RemoveNodeEvent.AddListener(mitk::MessageDelegate1<QmitkDataStorageTableModel, const mitk::DataNode*>(
    this, &QmitkDataStorageTableModel::StorageNodeRemoved));
  auto command = itk::SimpleMemberCommand<QmitkDataStorageTableModel>::New();
  command->SetCallbackFunction(this, &QmitkDataStorageTableModel::StorageDeleted);
  // The delete observer lets StorageDeleted forget the storage as it goes away.
  m_StorageDeleteObserver = m_DataStorage->AddObserver(itk::DeleteEvent(), command);
}

void QmitkDataStorageTableModel::Detach()
{
  if (!m_DataStorage)
    return;
  m_DataStorage->AddNodeEvent.RemoveListener(mitk::MessageDelegate1<QmitkDataStorageTableModel, const mitk::DataNode*>(
    this, &QmitkDataStorageTableModel::StorageNodeAdded));
  m_DataStorage->RemoveNodeEvent.RemoveListener(mitk::MessageDelegate1<QmitkDataStorageTableModel, const mitk::DataNode*>(
    this, &QmitkDataStorageTableModel::StorageNodeRemoved));
  m_DataStorage->RemoveObserver(m_StorageDeleteObserver);
  m_DataStorage = nullptr;
}

void QmitkDataStorageTableModel::StorageDeleted()
{
  // Cleared without Detach: the storage is being destroyed, so its listeners are not touched
  // again.
  m_DataStorage = nullptr;
  beginResetModel();
  m_NodeSet.clear();
  endResetModel();
}

void QmitkDataStorageTableModel::StorageNodeAdded(const mitk::DataNode* node)
{
  AddNode(node);
}

void QmitkDataStorageTableModel::StorageNodeRemoved(const mitk::DataNode* node)
{
  RemoveNode(node);
}

void QmitkDataStorageTableModel::SetDataStorage(mitk::DataStorage::Pointer storage)
{
  // Same storage: returns before Reset, so the rows stay as they are.
  if (m_DataStorage == storage.GetPointer())
    return;
  // Detach, then Attach, then Reset: the old storage stops reporting before the rows are rebuilt
  // from the new one.
  Detach();
  m_DataStorage = storage;
  Attach();
  Reset();
}

void QmitkDataStorageTableModel::SetPredicate(mitk::NodePredicateBase* predicate)
{
  m_Predicate = predicate;
  Reset();
}

void QmitkDataStorageTableModel::Reset()
{
  while (!m_NodeSet.empty())
  {
    const std::size_t before = m_NodeSet.size();
    // Always takes the front row; each successful removal shrinks m_NodeSet by one.
    RemoveNode(m_NodeSet.front());
    if (m_NodeSet.size() == before) // a subclass that keeps rows while blocked
      break;
  }
  if (!m_DataStorage)
    return;
  // Nodes without data are still filtered out by CanAddNode.
  auto nodes = m_Predicate ? m_DataStorage->GetSubset(m_Predicate) : m_DataStorage->GetAll();
  for (auto it = nodes->Begin(); it != nodes->End(); ++it)
    AddNode(it->Value());
}

unsigned long QmitkDataStorageTableModel::ObserveProperty(mitk::BaseProperty* property)
{
  auto command = itk::MemberCommand<QmitkDataStorageTableModel>::New();
  command->SetCallbackFunction(this, &QmitkDataStorageTableModel::PropertyModified);
  return property->AddObserver(itk::ModifiedEvent(), command);
}

bool QmitkDataStorageTableModel::CanAddNode(const mitk::DataNode* node) const
{
  // Rejects input while events are blocked, null nodes, nodes without data, nodes failing the
  // predicate, and nodes already present.
  if (m_BlockEvents || !node || !node->GetData())
    return false;
  if (m_Predicate && !m_Predicate->CheckNode(node))
    return false;
  return std::find(m_NodeSet.begin(), m_NodeSet.end(), node) == m_NodeSet.end();
}

void QmitkDataStorageTableModel::AppendRow(const mitk::DataNode* node)
{
  const int row = static_cast<int>(m_NodeSet.size());
  // Rows are only ever appended; the new row number is the size before push_back, so 3 existing
  // rows give row 3.
  beginInsertRows(QModelIndex(), row, row);
  m_NodeSet.push_back(const_cast<mitk::DataNode*>(node));
  endInsertRows();
}

void QmitkDataStorageTableModel::RemoveRow(int row)
{
  beginRemoveRows(QModelIndex(), row, row);
  m_NodeSet.erase(m_NodeSet.begin() + row);
  endRemoveRows();
}

void QmitkDataStorageTableModel::AddNode(const mitk::DataNode* node)
{
  if (!CanAddNode(node))
    return;
  // Only properties the node itself holds are observed. A node without a name or visible property
  // gets no observer for it but is still listed.
  if (auto* name = node->GetProperty(mitk::PropertyKeys::Name, nullptr, false))
    m_NameObservers[name] = ObserveProperty(name);
  if (auto* visible = node->GetProperty(mitk::PropertyKeys::Visible, nullptr, false))
    m_VisibilityObservers[visible] = ObserveProperty(visible);
  AppendRow(node);
}

void QmitkDataStorageTableModel::RemoveNode(const mitk::DataNode* node)
{
  if (m_BlockEvents)
    return;
  // Nodes not in the table, including ones CanAddNode rejected, are ignored.
  auto it = std::find(m_NodeSet.begin(), m_NodeSet.end(), node);
  if (it == m_NodeSet.end())
    return;
  // Looks up the node's current name and visible properties. For each one found in its map (keyed
  // by property smart pointer), the observer is removed from the property and the map entry is
  // erased before the row goes.
  for (auto* observers : {&m_NameObservers, &m_VisibilityObservers})
  {
    const char* key = observers == &m_NameObservers ? "name" : "visible";
    if (auto* property = node->GetProperty(key, nullptr, false))
    {
      auto found = observers->find(mitk::BaseProperty::Pointer(property));
      if (found != observers->end())
      {
        property->RemoveObserver(found->second);
        observers->erase(found);
      }
    }
  }
  RemoveRow(static_cast<int>(it - m_NodeSet.begin()));
}

void QmitkDataStorageTableModel::PropertyModified(const itk::Object* caller, const itk::EventObject&)
{
  if (m_BlockEvents || !caller)
    return;
  const auto* property = dynamic_cast<const mitk::BaseProperty*>(caller);
  if (!property)
    return;
  // Scans rows in order and notifies only the first node whose name property (column 0) or visible
  // property (column 2) is the caller.
  for (std::size_t row = 0; row < m_NodeSet.size(); ++row)
  {
    const mitk::DataNode* node = m_NodeSet[row];
    int column = -1;
    if (node->GetProperty(mitk::PropertyKeys::Name, nullptr, false) == property)
      column = 0;
    else if (node->GetProperty(mitk::PropertyKeys::Visible, nullptr, false) == property)
      column = 2;
    if (column < 0)
      continue;
    const QModelIndex cell = index(static_cast<int>(row), column);
    emit dataChanged(cell, cell);
    return;
  }
}

mitk::DataNode::Pointer QmitkDataStorageTableModel::GetNode(const QModelIndex& index) const
{
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_NodeSet.size()))
    return nullptr;
  return m_NodeSet[static_cast<std::size_t>(index.row())];
}

Qt::ItemFlags QmitkDataStorageTableModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (!index.isValid())
    return flags;
  if (index.column() == 0)
    flags |= Qt::ItemIsEditable;
  else if (index.column() == 2)
    flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant QmitkDataStorageTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role != Qt::DisplayRole)
    return QVariant();
  // Vertical headers are 1-based row numbers: row 0 shows 1.
  if (orientation == Qt::Vertical)
    return section + 1;
  switch (section)
  {
    case 0:
      return QString("Name");
    case 1:
      return QString("Data Type");
    case 2:
      return QString("Visibility");
    default:
      return QVariant();
  }
}

int QmitkDataStorageTableModel::rowCount(const QModelIndex& parent) const
{
  // Flat table: valid parents have no children.
  return parent.isValid() ? 0 : static_cast<int>(m_NodeSet.size());
}

int QmitkDataStorageTableModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : 3;
}

QVariant QmitkDataStorageTableModel::data(const QModelIndex& index, int role) const
{
  mitk::DataNode::Pointer node = GetNode(index);
  if (!node)
    return QVariant();
  switch (index.column())
  {
    case 0:
      if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString::fromStdString(node->GetName());
      break;
    case 1:
      // Column 1 shows the class name of the node's data, and nothing when the node has no data.
      if (role == Qt::DisplayRole && node->GetData())
        return QString(node->GetData()->GetNameOfClass());
      break;
    case 2:
      if (role == Qt::CheckStateRole)
        return node->IsVisible(nullptr) ? Qt::Checked : Qt::Unchecked;
      break;
    default:
      break;
  }
  return QVariant();
}

bool QmitkDataStorageTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  mitk::DataNode::Pointer node = GetNode(index);
  if (!node)
    return false;
  if (index.column() == 0 && role == Qt::EditRole)
  {
    // Any text, including an empty one, is stored as the name.
    node->SetName(value.toString().toStdString());
    emit dataChanged(index, index);
    return true;
  }
  if (index.column() == 2 && role == Qt::CheckStateRole)
  {
    // Any value other than Qt::Checked, including Qt::PartiallyChecked, hides the node.
    node->SetVisibility(value.toInt() == Qt::Checked);
    emit dataChanged(index, index);
    return true;
  }
  return false;
}

void QmitkDataStorageTableModel::sort(int column, Qt::SortOrder order)
{
  // Sort keys are strings per column: the data's class name (empty without data), "1" or "0" for
  // visible or hidden, and otherwise the name.
  auto key = [column](const mitk::DataNode* node) -> std::string {
    if (column == 1)
      return node->GetData() ? node->GetData()->GetNameOfClass() : "";
    if (column == 2)
      return node->IsVisible(nullptr) ? "1" : "0";
    return node->GetName();
  };
  emit layoutAboutToBeChanged();
  // stable_sort keeps the previous order among equal keys. Descending order swaps the arguments.
  // With visibility sorted ascending, hidden rows ("0") come before visible ones ("1").
  std::stable_sort(m_NodeSet.begin(), m_NodeSet.end(), [&](const mitk::DataNode* a, const mitk::DataNode* b) {
    return order == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
  });
  emit layoutChanged();
}
