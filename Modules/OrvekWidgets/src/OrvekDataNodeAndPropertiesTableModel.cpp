/*
 * Builds a read-only table of chosen properties from the storage's matching nodes and keeps each
 * cell fresh. AddNode observes, per column name, the property each new row has and keeps the
 * observer tag. RemoveNode and the destructor detach through those tags, and PropertyModified maps
 * a changed property back to its cell. Colour columns paint their background and cannot be
 * selected, which the free selection helpers rely on.
 */
#include "OrvekDataNodeAndPropertiesTableModel.h"

#include <OrvekBasePropertyToQVariant.h>

#include <QTableView>

#include <algorithm>

namespace Orvek
{
  namespace Widgets
  {
    namespace
    {
      const QString ColorColumn = QStringLiteral("color");
    }

    DataNodeAndPropertiesTableModel::DataNodeAndPropertiesTableModel(mitk::DataStorage::Pointer storage,
                                                                     mitk::NodePredicateBase* predicate,
                                                                     QObject* parent, QList<QString> propertyNames)
      : QmitkDataStorageTableModel(storage, predicate, parent)
    {
      // Names are lower-cased once, so lookups, the colour test and the headers share one form:
      // "OPACITY" is looked up as "opacity" and titled "Opacity".
      for (int i = 0; i < propertyNames.size(); ++i)
        m_Columns[i] = propertyNames[i].toLower();

      // The base filled the rows with its own columns; fill them again with these.
      const std::vector<mitk::DataNode*> rows = GetNodeSet();
      for (mitk::DataNode* node : rows)
        QmitkDataStorageTableModel::RemoveNode(node);
      Reset();
    }

    DataNodeAndPropertiesTableModel::~DataNodeAndPropertiesTableModel()
    {
      // The smart-pointer keys keep each observed property alive until here, so detaching works
      // even after the storage and nodes are gone.
      for (auto& column : m_PropertyObservers)
        for (auto& observed : column.second)
          observed.first->RemoveObserver(observed.second);
      m_PropertyObservers.clear();
    }

    int DataNodeAndPropertiesTableModel::columnCount(const QModelIndex&) const
    {
      return static_cast<int>(m_Columns.size());
    }

    mitk::BaseProperty* DataNodeAndPropertiesTableModel::PropertyOf(const mitk::DataNode* node,
                                                                    const QString& name) const
    {
      // A null node gives no property, and so an empty cell.
      if (!node)
        return nullptr;
      return node->GetProperty(name.toUtf8().constData(), nullptr, true);
    }

    mitk::BaseProperty* DataNodeAndPropertiesTableModel::GetBaseProperty(const QModelIndex& index) const
    {
      const auto column = m_Columns.find(index.column());
      if (column == m_Columns.end())
        return nullptr;
      mitk::DataNode::Pointer node = GetNode(index);
      return PropertyOf(node, column->second);
    }

    QVariant DataNodeAndPropertiesTableModel::data(const QModelIndex& index, int role) const
    {
      if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return QVariant();
      // Every column answers the background role from its property; for the colour column this
      // paints the cell, e.g. colour (1, 0, 0) gives QColor(255, 0, 0).
      if (role == Qt::BackgroundRole)
        return Orvek::Common::BasePropertyToQVariant(GetBaseProperty(index));
      if (role != Qt::DisplayRole)
        return QVariant();
      const auto column = m_Columns.find(index.column());
      if (column != m_Columns.end() && column->second == ColorColumn)
        return QVariant();
      return Orvek::Common::BasePropertyToQVariant(GetBaseProperty(index));
    }

    bool DataNodeAndPropertiesTableModel::setData(const QModelIndex&, const QVariant&, int) { return true; }

    QVariant DataNodeAndPropertiesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
    {
      if (role != Qt::DisplayRole)
        return QVariant();
      // Rows are numbered from 1 without checking the row count: section 0 gives 1.
      if (orientation == Qt::Vertical)
        return QVariant(static_cast<unsigned int>(section + 1));
      const auto column = m_Columns.find(section);
      if (column == m_Columns.end())
        return QVariant();
      QString title = column->second;
      // Only the first letter is raised: "visible" becomes "Visible".
      if (!title.isEmpty())
        title[0] = title[0].toUpper();
      return title;
    }

    Qt::ItemFlags DataNodeAndPropertiesTableModel::flags(const QModelIndex& index) const
    {
      Qt::ItemFlags result = QmitkDataStorageTableModel::flags(index);
      const auto column = m_Columns.find(index.column());
      // With the columns Name and Color, a row selection then holds one index per row, so
      // IndicesToNodes lists each node once; each further column would add a repeat.
      if (column != m_Columns.end() && column->second == ColorColumn)
        result &= ~Qt::ItemIsSelectable;
      return result;
    }

    void DataNodeAndPropertiesTableModel::AddNode(const mitk::DataNode* node)
    {
      if (!CanAddNode(node))
        return;
      // Only properties present now are observed, so one set on the node later never refreshes its
      // cell. A property already observed under this column keeps its single observer.
      for (const auto& column : m_Columns)
      {
        mitk::BaseProperty* property = PropertyOf(node, column.second);
        if (!property)
          continue;
        auto& observed = m_PropertyObservers[column.second];
        const mitk::BaseProperty::Pointer key = property;
        if (observed.count(key) == 0)
          observed[key] = ObserveProperty(property);
      }
      AppendRow(node);
    }

    void DataNodeAndPropertiesTableModel::RemoveNode(const mitk::DataNode* node)
    {
      if (m_BlockEvents)
        return;
      // The row number is the node's position in m_NodeSet; later rows shift up by one.
      const auto it = std::find(m_NodeSet.begin(), m_NodeSet.end(), node);
      if (it == m_NodeSet.end())
        return;
      for (const auto& column : m_Columns)
      {
        mitk::BaseProperty* property = PropertyOf(node, column.second);
        if (!property)
          continue;
        auto observers = m_PropertyObservers.find(column.second);
        if (observers == m_PropertyObservers.end())
          continue;
        const auto found = observers->second.find(mitk::BaseProperty::Pointer(property));
        if (found == observers->second.end())
          continue;
        property->RemoveObserver(found->second);
        observers->second.erase(found);
      }
      RemoveRow(static_cast<int>(it - m_NodeSet.begin()));
    }

    void DataNodeAndPropertiesTableModel::PropertyModified(const itk::Object* caller, const itk::EventObject&)
    {
      if (!caller || m_BlockEvents)
        return;
      const auto* property = dynamic_cast<const mitk::BaseProperty*>(caller);
      if (!property)
        return;
      int row = -1, column = -1;
      // Scans rows, then columns in index order, up to the first cell showing the caller, so the
      // cost grows with rows times columns. Recolouring "second" under Name, Color finds row 1,
      // column 1.
      for (std::size_t r = 0; r < m_NodeSet.size() && row < 0; ++r)
      {
        for (const auto& c : m_Columns)
        {
          if (PropertyOf(m_NodeSet[r], c.second) == property)
          {
            row = static_cast<int>(r);
            column = c.first;
            break;
          }
        }
      }
      const QModelIndex cell = row < 0 ? QModelIndex() : index(row, column);
      emit dataChanged(cell, cell);
    }

    std::vector<mitk::DataNode*> IndicesToNodes(const QTableView* view, const QItemSelection& selection)
    {
      std::vector<mitk::DataNode*> nodes;
      // A null view, or a model that is not a QmitkDataStorageTableModel, gives an empty list.
      auto* model = view ? qobject_cast<QmitkDataStorageTableModel*>(view->model()) : nullptr;
      if (!model)
        return nodes;
      for (const QModelIndex& index : selection.indexes())
        if (mitk::DataNode* node = model->GetNode(index).GetPointer())
          nodes.push_back(node);
      return nodes;
    }

    void UpdateSelected(const QTableView* view, const QItemSelection& selected, const QItemSelection& deselected,
                        std::vector<mitk::DataNode*>& nodes)
    {
      // Deselections go first, so a node in both ends up last. Selecting row 1 then row 0 gives
      // [second, first], and toggling row 1 off leaves [first].
      for (mitk::DataNode* node : IndicesToNodes(view, deselected))
      {
        const auto it = std::find(nodes.begin(), nodes.end(), node);
        if (it != nodes.end())
          nodes.erase(it);
      }
      for (mitk::DataNode* node : IndicesToNodes(view, selected))
        nodes.push_back(node);
    }
  }
}
