/*
 * Puts the four render windows and the level-window control side by side and wires both to the
 * workbench's data storage. Storage add and remove events and the workbench selection service
 * decide which image node the level-window control shows, and LastImage supplies the fallback when
 * the controlled node goes away. CreateQtPartControl registers the listeners and the destructor
 * removes them again. The render-window-part queries are forwarded to the multi-widget and return
 * null or not-placed values while it does not exist.
 */
#include "QmitkStdMultiWidgetEditor.h"

#include <QmitkLevelWindowWidget.h>
#include <QmitkStdMultiWidget.h>

#include <berryIWorkbenchWindow.h>
#include <mitkDataNodeSelection.h>
#include <mitkImage.h>
#include <mitkRenderingManager.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

const QString QmitkStdMultiWidgetEditor::EDITOR_ID = "org.mitk.editors.stdmultiwidget";
const char* const QmitkStdMultiWidgetEditor::CrosshairGapSizePreference = "crosshair gap size";

namespace
{
  using NodeDelegate = mitk::MessageDelegate1<QmitkStdMultiWidgetEditor, const mitk::DataNode*>;

  bool IsShownImage(const mitk::DataNode* node)
  {
    // Starts false so that a node without a "helper object" property counts as shown:
    // GetBoolProperty then fails and the negated test passes.
    bool helper = false;
    return node && dynamic_cast<mitk::Image*>(node->GetData()) &&
           !(node->GetBoolProperty("helper object", helper) && helper);
  }
}

QmitkStdMultiWidgetEditor::QmitkStdMultiWidgetEditor() = default;

QmitkStdMultiWidgetEditor::~QmitkStdMultiWidgetEditor()
{
  // Both removals are guarded because CreateQtPartControl may not have run, or may have run
  // without a workbench window.
  if (m_SelectionService)
    m_SelectionService->RemoveSelectionListener(this);
  if (m_Storage)
  {
    // The delegates are built from the same object and method as the ones added in
    // CreateQtPartControl, which is what lets RemoveListener find them.
    m_Storage->AddNodeEvent.RemoveListener(NodeDelegate(this, &QmitkStdMultiWidgetEditor::NodeAdded));
    m_Storage->RemoveNodeEvent.RemoveListener(NodeDelegate(this, &QmitkStdMultiWidgetEditor::NodeRemoved));
  }
}

void QmitkStdMultiWidgetEditor::CreateQtPartControl(QWidget* parent)
{
  // Kept so that LastImage and the destructor work on the storage the listeners were added to.
  m_Storage = GetDataStorage();
  auto* content = new QWidget(parent);
  auto* layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // The "stdmulti" name gives the render windows the ids "stdmulti.widget0" to "stdmulti.widget3"
  // that GetQmitkRenderWindow looks up.
  m_MultiWidget = new QmitkStdMultiWidget(content, Qt::WindowFlags(), "stdmulti");
  m_LevelWindowWidget = new QmitkLevelWindowWidget(content);
  // Stretch 1 gives the multi-widget all spare width; the level-window control keeps its own
  // width.
  layout->addWidget(m_MultiWidget, 1);
  layout->addWidget(m_LevelWindowWidget);
  // The workbench may hand over a container that already has its layout.
  if (!parent->layout())
    new QVBoxLayout(parent);
  parent->layout()->setContentsMargins(0, 0, 0, 0);
  parent->layout()->addWidget(content);

  m_MultiWidget->SetDataStorage(m_Storage);
  // The rendering manager is pointed at the same storage the multi-widget shows.
  mitk::RenderingManager::GetInstance()->SetDataStorage(m_Storage);
  m_Storage->AddNodeEvent.AddListener(NodeDelegate(this, &QmitkStdMultiWidgetEditor::NodeAdded));
  m_Storage->RemoveNodeEvent.AddListener(NodeDelegate(this, &QmitkStdMultiWidgetEditor::NodeRemoved));
  // Starts from the last shown image already in the storage, or null when there is none.
  m_LevelWindowWidget->SetDataNode(LastImage(nullptr));

  // Without a site or a window, no selection listener is added and m_SelectionService stays null,
  // so the destructor skips that removal.
  if (auto site = GetSite())
    if (auto window = site->GetWorkbenchWindow())
    {
      m_SelectionService = window->GetSelectionService();
      m_SelectionService->AddSelectionListener(this);
    }
  // Applies the stored gap once at creation; later preference changes arrive through the same
  // method.
  OnPreferencesChanged(GetPreferences());
}

void QmitkStdMultiWidgetEditor::OnPreferencesChanged(const mitk::IPreferences* preferences)
{
  // Negative stored values are clamped before the unsigned cast: -5 becomes 0 and 12 stays 12,
  // while a missing key gives 32.
  if (m_MultiWidget && preferences)
    m_MultiWidget->SetCrosshairGap(
      static_cast<unsigned int>(std::max(0, preferences->GetInt(CrosshairGapSizePreference, DefaultCrosshairGapSize))));
}

void QmitkStdMultiWidgetEditor::SelectionChanged(const berry::IWorkbenchPart::Pointer&,
                                                 const berry::ISelection::Pointer& selection)
{
  // Any selection that is not a DataNodeSelection is ignored, and the control keeps its node.
  auto nodes = std::dynamic_pointer_cast<const mitk::DataNodeSelection>(selection);
  if (!nodes || !m_LevelWindowWidget)
    return;
  // The first image in selection order wins. For {surface, first, second} that is first; a
  // selection holding no image leaves the control unchanged.
  for (const auto& node : nodes->GetSelectedDataNodes())
    if (node && dynamic_cast<mitk::Image*>(node->GetData()))
    {
      m_LevelWindowWidget->SetDataNode(node);
      return;
    }
}

void QmitkStdMultiWidgetEditor::NodeAdded(const mitk::DataNode* node)
{
  // Every newly added shown image takes the control, so the image added latest is the one
  // controlled.
  if (m_LevelWindowWidget && IsShownImage(node))
    m_LevelWindowWidget->SetDataNode(const_cast<mitk::DataNode*>(node));
}

void QmitkStdMultiWidgetEditor::NodeRemoved(const mitk::DataNode* node)
{
  // Acts only when the controlled node itself is removed. That node is passed as the one to skip,
  // so it is not picked again if the storage still lists it.
  if (m_LevelWindowWidget && m_LevelWindowWidget->GetDataNode() == node)
    m_LevelWindowWidget->SetDataNode(LastImage(node));
}

mitk::DataNode* QmitkStdMultiWidgetEditor::LastImage(const mitk::DataNode* skipped) const
{
  if (!m_Storage)
    return nullptr;
  auto all = m_Storage->GetAll();
  // Walks from the last element back to the first. i is one past the index, so the unsigned count
  // never goes below zero, and an empty storage returns null.
  for (auto i = all->Size(); i > 0; --i)
  {
    mitk::DataNode* node = all->ElementAt(i - 1);
    if (node != skipped && IsShownImage(node))
      return node;
  }
  return nullptr;
}

void QmitkStdMultiWidgetEditor::SetFocus()
{
  if (m_MultiWidget)
    m_MultiWidget->setFocus();
}

QmitkRenderWindow* QmitkStdMultiWidgetEditor::GetActiveQmitkRenderWindow() const
{
  if (!m_MultiWidget)
    return nullptr;
  // Returns the first window holding keyboard focus; null when focus is elsewhere.
  for (auto* window : m_MultiWidget->GetRenderWindows())
    if (window->hasFocus())
      return window;
  return nullptr;
}

QHash<QString, QmitkRenderWindow*> QmitkStdMultiWidgetEditor::GetQmitkRenderWindows() const
{
  QHash<QString, QmitkRenderWindow*> windows;
  if (m_MultiWidget)
    for (auto* window : m_MultiWidget->GetRenderWindows())
      windows.insert(window->GetName(), window);
  return windows;
}

QmitkRenderWindow* QmitkStdMultiWidgetEditor::GetQmitkRenderWindow(const QString& id) const
{
  return m_MultiWidget ? m_MultiWidget->GetRenderWindow(id) : nullptr;
}

mitk::Point3D QmitkStdMultiWidgetEditor::GetSelectedPosition(const QString& id) const
{
  if (m_MultiWidget)
    return m_MultiWidget->GetSelectedPosition(id);
  // Without a widget, every axis holds NotPlacedCoordinate.
  mitk::Point3D none;
  none.Fill(QmitkStdMultiWidget::NotPlacedCoordinate);
  return none;
}

void QmitkStdMultiWidgetEditor::SetSelectedPosition(const mitk::Point3D& position, const QString& id)
{
  if (m_MultiWidget)
    m_MultiWidget->SetSelectedPosition(position, id);
}

mitk::TimeNavigationController* QmitkStdMultiWidgetEditor::GetTimeNavigationController() const
{
  // Comes from the global rendering manager, so it is answered even before the multi-widget
  // exists.
  return mitk::RenderingManager::GetInstance()->GetTimeNavigationController();
}

void QmitkStdMultiWidgetEditor::RequestUpdate()
{
  if (m_MultiWidget)
    m_MultiWidget->RequestUpdateAll();
}

void QmitkStdMultiWidgetEditor::ForceImmediateUpdate()
{
  if (m_MultiWidget)
    m_MultiWidget->ForceImmediateUpdateAll();
}
