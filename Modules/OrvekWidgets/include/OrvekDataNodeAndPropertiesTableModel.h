#pragma once

#include <QmitkDataStorageTableModel.h>

#include <mitkBaseProperty.h>

#include <QItemSelection>
#include <QList>
#include <QString>

#include <map>
#include <vector>

class QTableView;

namespace Orvek
{
  namespace Widgets
  {
    // A table of the storage's nodes that pass the predicate: one row per node (in the order
    // they arrived), one column per property name given at construction, each cell showing
    // that property of the row's node. A "color" column shows the colour as the cell
    // background and cannot be selected, so selecting rows yields one cell per row. Cells
    // follow the changes of the properties the rows had when they were added.
    class DataNodeAndPropertiesTableModel : public QmitkDataStorageTableModel
    {
      Q_OBJECT

    public:
      DataNodeAndPropertiesTableModel(mitk::DataStorage::Pointer storage, mitk::NodePredicateBase* predicate,
                                      QObject* parent, QList<QString> propertyNames);
      ~DataNodeAndPropertiesTableModel() override;

      int columnCount(const QModelIndex& parent = QModelIndex()) const override;
      QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
      // Read-only: stores nothing.
      bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
      QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
      Qt::ItemFlags flags(const QModelIndex& index) const override;

      // The cell's property: the row node's property named by the column (falling back on
      // the properties of the node's data), or null.
      mitk::BaseProperty* GetBaseProperty(const QModelIndex& index) const;

      void AddNode(const mitk::DataNode* node) override;
      void RemoveNode(const mitk::DataNode* node) override;
      void PropertyModified(const itk::Object* caller, const itk::EventObject& event) override;

    private:
      mitk::BaseProperty* PropertyOf(const mitk::DataNode* node, const QString& name) const;

      // Column index to lower-case property name.
      std::map<int, QString> m_Columns;
      // Per column name, the observed properties (kept alive while observed) and the tags.
      std::map<QString, std::map<mitk::BaseProperty::Pointer, unsigned long>> m_PropertyObservers;
    };

    // The nodes of the selection's (selectable) indexes, looked up through the view's model,
    // which must be a QmitkDataStorageTableModel.
    std::vector<mitk::DataNode*> IndicesToNodes(const QTableView* view, const QItemSelection& selection);

    // Removes the first occurrence of each deselected node from the list, then appends each
    // newly selected node, so that the list keeps the order of selection.
    void UpdateSelected(const QTableView* view, const QItemSelection& selected, const QItemSelection& deselected,
                        std::vector<mitk::DataNode*>& nodes);
  }
}
