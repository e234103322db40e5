#pragma once

#include <QmitkAbstractView.h>

#include <berryIConfigurationElement.h>

#include <QList>

#include <map>

class QMenu;
class QItemSelection;
class QModelIndex;
class QTreeView;
class QmitkDataStorageTreeModel;

// The view "org.mitk.views.datamanager": the storage as a tree with visibility check boxes.
// Its selection, in the order the nodes were selected, is published to every view. The
// context menu holds "Remove" and the entries that plug-ins declare on the extension point
// "org.mitk.gui.qt.datamanager.contextMenuActions":
//   <subMenu label="..." icon="..."/>
//   <contextMenuAction nodeDescriptorName="..." label="..." class="..." icon="..."
//                      subMenu="..." condition="HasChildren" where when DnD idx/>
// An entry is offered when every selected node matches a node descriptor of that name and,
// with the condition "HasChildren", has a derivation in the storage. Entries of a sub-menu
// are grouped in that menu, placed where its first offered entry would be. Icons are
// resources of the declaring plug-in (":/<plug-in id>/<icon>").
//
// Chosen entries (and "Remove") run from the event loop once the menu has closed, never inside
// the menu's own signal: an entry may run the event loop (progress, dialogs) and delete
// widgets, and the menu that launched it is no longer in use by then. A popped-up menu is
// deleted from the event loop after it hides.
class QmitkDataManagerView : public QmitkAbstractView
{
  Q_OBJECT

public:
  static const QString VIEW_ID;
  static const char* const ContextMenuActionsExtensionPoint;
  // Preference of "/org.mitk.views.datamanager", default false.
  static const char* const GlobalReinitOnNodeDeletePreference;

  QmitkDataManagerView();
  ~QmitkDataManagerView() override;

  void SetFocus() override;

  QTreeView* GetTreeView() const { return m_TreeView; }
  QmitkDataStorageTreeModel* GetModel() const { return m_Model; }
  QList<mitk::DataNode::Pointer> GetSelectedNodes() const { return m_SelectedNodes; }
  // Selects exactly these nodes, in this order.
  void SetSelectedNodes(const QList<mitk::DataNode::Pointer>& nodes);

  // A new context menu for the current selection (the caller owns it); empty without
  // selection. Its entries run from the event loop after they were triggered.
  QMenu* CreateContextMenu(QWidget* parent = nullptr);
  // Removes the selected nodes from the storage, then re-initialises the views to the
  // remaining data when the preference asks for it.
  void RemoveSelectedNodes();

protected:
  void CreateQtPartControl(QWidget* parent) override;

private:
  void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
  void ShowContextMenu(const QPoint& position);
  void PublishSelection();
  bool IsOffered(const berry::IConfigurationElement& entry) const;
  void RunEntry(const berry::IConfigurationElement::Pointer& entry);

  QTreeView* m_TreeView = nullptr;
  QmitkDataStorageTreeModel* m_Model = nullptr;
  QList<mitk::DataNode::Pointer> m_SelectedNodes;
  bool m_SettingSelection = false;
  // Action objects by their declaring element, created on first use.
  std::map<const berry::IConfigurationElement*, QObject*> m_Actions;
  QList<berry::IConfigurationElement::Pointer> m_ActionElements;
};
