/*
 * Builds the data manager view: a tree of the data storage whose selection is tracked in selection
 * order and published, and a context menu assembled on each request from the declared extension
 * elements. Triggered entries are queued. RunEntry creates each entry's object once, caches it by
 * element, sets its properties and services, then runs it on a copy of the selection.
 */
#include "QmitkDataManagerView.h"

#include "mitkIContextMenuAction.h"

#include <QmitkDataStorageTreeModel.h>
#include <QmitkNodeDescriptorManager.h>

#include <berryPlatform.h>
#include <mitkIPreferences.h>
#include <mitkLogMacros.h>
#include <mitkRenderingManager.h>

#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

const QString QmitkDataManagerView::VIEW_ID = "org.mitk.views.datamanager";
const char* const QmitkDataManagerView::ContextMenuActionsExtensionPoint =
  "org.mitk.gui.qt.datamanager.contextMenuActions";
const char* const QmitkDataManagerView::GlobalReinitOnNodeDeletePreference = "Call global reinit if node is deleted";

namespace
{
  // Copied, when present, onto each menu action and onto the entry's object before every run.
  const char* const PassedAttributes[] = {"condition", "where", "when", "DnD", "idx"};

  // An icon of the declaring plug-in's resources, or a path as given.
  QIcon IconOf(const berry::IConfigurationElement& element)
  {
    // Example: contributor "org.test.plugin" with icon "resources/ColorLocal.png" gives
    // ":/org.test.plugin/resources/ColorLocal.png"; ":img.png" or "/abs/img.png" are used as they
    // are.
    const QString path = element.GetAttribute("icon");
    if (path.isEmpty())
      return QIcon();
    if (path.startsWith(':') || path.startsWith('/'))
      return QIcon(path);
    return QIcon(":/" + element.GetContributor() + "/" + path);
  }
}

QmitkDataManagerView::QmitkDataManagerView() = default;

QmitkDataManagerView::~QmitkDataManagerView()
{
  for (auto& entry : m_Actions)
    delete entry.second;
}

void QmitkDataManagerView::CreateQtPartControl(QWidget* parent)
{
  // The workbench may hand over a container that already has its layout.
  if (!parent->layout())
    new QVBoxLayout(parent);
  parent->layout()->setContentsMargins(0, 0, 0, 0);
  m_TreeView = new QTreeView(parent);
  m_Model = new QmitkDataStorageTreeModel(GetDataStorage(), m_TreeView);
  m_TreeView->setModel(m_Model);
  m_TreeView->setHeaderHidden(true);
  m_TreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_TreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // Needed for customContextMenuRequested to be emitted.
  m_TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  parent->layout()->addWidget(m_TreeView);

  connect(m_TreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &QmitkDataManagerView::OnSelectionChanged);
  connect(m_Model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &QmitkDataManagerView::OnRowsAboutToBeRemoved);
  connect(m_TreeView, &QWidget::customContextMenuRequested, this, &QmitkDataManagerView::ShowContextMenu);
  // New rows show expanded, so derived nodes are in sight.
  connect(m_Model, &QAbstractItemModel::rowsInserted, m_TreeView, [this](const QModelIndex& parentIndex) {
    if (parentIndex.isValid())
      m_TreeView->expand(parentIndex);
  });
  m_TreeView->expandAll();
}

void QmitkDataManagerView::SetFocus()
{
  if (m_TreeView)
    m_TreeView->setFocus();
}

void QmitkDataManagerView::SetSelectedNodes(const QList<mitk::DataNode::Pointer>& nodes)
{
  if (!m_TreeView)
    return;
  QItemSelectionModel* selection = m_TreeView->selectionModel();
  // Suppresses publishing from OnSelectionChanged while the selection is rebuilt, so it is
  // published once at the end.
  m_SettingSelection = true;
  selection->clearSelection();
  m_SelectedNodes.clear();
  // Each select below triggers OnSelectionChanged, which appends the node, so the list ends up in
  // the given order; nodes without a row are skipped.
  for (const auto& node : nodes)
  {
    const QModelIndex index = m_Model->GetIndex(node);
    if (index.isValid())
      selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  m_SettingSelection = false;
  PublishSelection();
}

void QmitkDataManagerView::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
  // Deselected nodes leave first, then new ones are appended, which keeps earlier picks ahead of
  // later ones.
  for (const QModelIndex& index : deselected.indexes())
    m_SelectedNodes.removeAll(mitk::DataNode::Pointer(m_Model->GetNode(index)));
  for (const QModelIndex& index : selected.indexes())
  {
    mitk::DataNode::Pointer node = m_Model->GetNode(index);
    // The contains check keeps a node once even if its row yields more than one index; rows
    // without a node are ignored.
    if (node && !m_SelectedNodes.contains(node))
      m_SelectedNodes.push_back(node);
  }
  if (!m_SettingSelection)
    PublishSelection();
}

void QmitkDataManagerView::OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
  bool changed = false;
  for (int row = first; row <= last; ++row)
  {
    mitk::DataNode::Pointer node = m_Model->GetNode(m_Model->index(row, 0, parent));
    // The nodes are dropped before their rows go, so the published selection holds no removed
    // nodes; nothing is published when none of them was selected.
    changed = m_SelectedNodes.removeAll(node) > 0 || changed;
  }
  if (changed)
    PublishSelection();
}

void QmitkDataManagerView::PublishSelection()
{
  FireNodesSelected(m_SelectedNodes);
}

void QmitkDataManagerView::ShowContextMenu(const QPoint& position)
{
  QMenu* menu = CreateContextMenu(m_TreeView);
  // Without a selection the menu is empty and is discarded at once.
  if (menu->isEmpty())
  {
    delete menu;
    return;
  }
  // Deleted from the event loop once hidden, never inside its own event handling.
  connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  // The requested position is in viewport coordinates, hence the viewport's mapping.
  menu->popup(m_TreeView->viewport()->mapToGlobal(position));
}

QMenu* QmitkDataManagerView::CreateContextMenu(QWidget* parent)
{
  auto* menu = new QMenu(parent);
  if (m_SelectedNodes.isEmpty())
    return menu;
  QAction* remove = menu->addAction(tr("Remove"));
  // Queued, so removal starts only after the trigger signal has returned to the event loop.
  connect(remove, &QAction::triggered, this, &QmitkDataManagerView::RemoveSelectedNodes, Qt::QueuedConnection);
  menu->addSeparator();

  const auto elements = berry::Platform::GetExtensionRegistry()->GetConfigurationElementsFor(
    ContextMenuActionsExtensionPoint);
  std::map<QString, berry::IConfigurationElement::Pointer> subMenuDeclarations;
  // The first declaration of a label wins; later ones with the same label are ignored.
  for (const auto& element : elements)
    if (element->GetName() == "subMenu" && !subMenuDeclarations.count(element->GetAttribute("label")))
      subMenuDeclarations[element->GetAttribute("label")] = element;

  std::map<QString, QMenu*> subMenus;
  // Example: entries A (sub-menu Coloring), B (none) and C (Coloring) give Coloring{A, C}, then B.
  for (const auto& element : elements)
  {
    if (element->GetName() != "contextMenuAction" || !IsOffered(*element))
      continue;
    QMenu* target = menu;
    const QString subMenu = element->GetAttribute("subMenu");
    if (!subMenu.isEmpty())
    {
      QMenu*& sub = subMenus[subMenu];
      if (!sub)
      {
        auto declaration = subMenuDeclarations.find(subMenu);
        // An undeclared sub-menu still appears, titled by the attribute but without an icon.
        sub = menu->addMenu(declaration != subMenuDeclarations.end() ? IconOf(*declaration->second) : QIcon(),
                            subMenu);
      }
      target = sub;
    }
    QAction* action = target->addAction(IconOf(*element), element->GetAttribute("label"));
    for (const char* attribute : PassedAttributes)
      if (!element->GetAttribute(attribute).isNull())
        action->setProperty(attribute, element->GetAttribute(attribute));
    connect(action, &QAction::triggered, this, [this, element] { RunEntry(element); }, Qt::QueuedConnection);
  }
  return menu;
}

bool QmitkDataManagerView::IsOffered(const berry::IConfigurationElement& entry) const
{
  const QString descriptorName = entry.GetAttribute("nodeDescriptorName");
  // Entries lacking a descriptor name, class or label are never offered.
  if (descriptorName.isEmpty() || entry.GetAttribute("class").isEmpty() || entry.GetAttribute("label").isEmpty())
    return false;
  const bool needsChildren = entry.GetAttribute("condition") == "HasChildren";
  auto* descriptors = QmitkNodeDescriptorManager::GetInstance();
  mitk::DataStorage::Pointer storage = GetDataStorage();
  for (const auto& node : m_SelectedNodes)
  {
    bool matches = false;
    // A node matches when any of its descriptors has the class name given by nodeDescriptorName.
    for (auto* descriptor : descriptors->GetDescriptors(node.GetPointer()))
      matches = matches || descriptor->GetNameOfClass() == descriptorName;
    if (!matches)
      return false;
    if (needsChildren && storage->GetDerivations(node)->Size() == 0)
      return false;
  }
  // Reached only when every selected node passed both checks; an empty selection would pass, but
  // CreateContextMenu returns before asking.
  return true;
}

void QmitkDataManagerView::RunEntry(const berry::IConfigurationElement::Pointer& entry)
{
  // operator[] inserts a null slot for a new element; the slot is erased again on failure, so a
  // later trigger retries creation.
  QObject*& object = m_Actions[entry.get()];
  if (!object)
  {
    try
    {
      object = entry->CreateExecutableExtension("class");
    }
    catch (const std::exception& e)
    {
      MITK_ERROR << "Context menu entry \"" << entry->GetAttribute("label").toStdString() << "\": " << e.what();
    }
    // Objects that do not implement the action interface are logged, deleted and not cached.
    if (object && !dynamic_cast<mitk::IContextMenuAction*>(object))
    {
      MITK_ERROR << "Context menu entry \"" << entry->GetAttribute("label").toStdString() << "\": class "
                 << entry->GetAttribute("class").toStdString() << " is not a context menu action";
      delete object;
      object = nullptr;
    }
    if (!object)
    {
      m_Actions.erase(entry.get());
      return;
    }
    // Holds the element for as long as its object stays cached under its address.
    m_ActionElements.push_back(entry);
  }
  // Set again before every run, over any values from earlier runs.
  for (const char* attribute : PassedAttributes)
    if (!entry->GetAttribute(attribute).isNull())
      object->setProperty(attribute, entry->GetAttribute(attribute));

  auto* action = dynamic_cast<mitk::IContextMenuAction*>(object);
  // A copy, since running may change the storage and with it the tracked selection.
  const QList<mitk::DataNode::Pointer> nodes = m_SelectedNodes;
  try
  {
    action->SetDataStorage(GetDataStorage());
    // Smoothing and decimation are always passed as off.
    action->SetSmoothed(false);
    action->SetDecimated(false);
    action->SetFunctionality(this);
    action->Run(nodes);
  }
  catch (const std::exception& e)
  {
    // The entry did not finish: the user is told why, not only the log.
    const QString label = entry->GetAttribute("label");
    MITK_ERROR << "Context menu entry \"" << label.toStdString() << "\" failed: " << e.what();
    QMessageBox::warning(m_TreeView ? m_TreeView->window() : nullptr, label,
                         tr("\"%1\" failed: %2").arg(label, QString::fromLocal8Bit(e.what())));
  }
}

void QmitkDataManagerView::RemoveSelectedNodes()
{
  mitk::DataStorage::Pointer storage = GetDataStorage();
  // Copied because each removal can fire OnRowsAboutToBeRemoved, which edits the tracked list
  // during the loop; nodes already gone from the storage are skipped.
  const QList<mitk::DataNode::Pointer> nodes = m_SelectedNodes;
  for (const auto& node : nodes)
    if (storage->Exists(node))
      storage->Remove(node);
  auto* preferences =
    mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/" + VIEW_ID.toStdString());
  // Read from the node "/org.mitk.views.datamanager"; the default is off.
  if (preferences->GetBool(GlobalReinitOnNodeDeletePreference, false))
    mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
  // A redraw is requested whether or not the views were re-initialised.
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}
