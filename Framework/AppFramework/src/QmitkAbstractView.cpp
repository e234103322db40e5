/*
 * Base class of workbench views. A private listener object connects the view to data storage node
 * events and to the window's selection service, and forwards each event to a virtual hook that
 * subclasses override. The default storage is taken at construction, and the listeners are
 * attached in CreatePartControl once a site and window exist. StopNodeEvents detaches both for
 * good, and the destructor also calls it. Views publish their own node selections through the same
 * selection service and ignore selections they published themselves.
 */
#include "QmitkAbstractView.h"

#include "berryIWorkbenchPage.h"
#include "berryIWorkbenchWindow.h"
#include "mitkDataNodeSelection.h"
#include "mitkIDataStorageService.h"
#include "mitkIRenderWindowPart.h"

#include <mitkRenderingManager.h>

class QmitkAbstractView::Private : public berry::ISelectionListener
{
public:
  explicit Private(QmitkAbstractView* view) : m_View(view) {}

  void SelectionChanged(const berry::IWorkbenchPart::Pointer& source, const berry::ISelection::Pointer& selection) override
  {
    // A view's own published selection comes back through the service. Dropping it keeps
    // OnSelectionChanged from reacting to itself.
    if (source.get() == static_cast<berry::IWorkbenchPart*>(m_View))
      return;
    // Selections of any other kind are ignored.
    auto nodes = std::dynamic_pointer_cast<const mitk::DataNodeSelection>(selection);
    if (nodes)
      m_View->OnSelectionChanged(source, nodes->GetSelectedDataNodes());
  }

  // Storage events raised while one of the view's handlers runs are not passed on.
  template <void (QmitkAbstractView::*Handler)(const mitk::DataNode*)>
  void Forward(const mitk::DataNode* node)
  {
    // Guards against re-entry: a handler that adds, changes or removes nodes would otherwise
    // receive its own events recursively.
    if (m_InHandler)
      return;
    m_InHandler = true;
    try
    {
      (m_View->*Handler)(node);
    }
    catch (...)
    {
      // Reset before rethrowing, so that one throwing handler does not silence every later event.
      m_InHandler = false;
      throw;
    }
    m_InHandler = false;
  }

  void Added(const mitk::DataNode* node) { Forward<&QmitkAbstractView::NodeAdded>(node); }
  void Changed(const mitk::DataNode* node) { Forward<&QmitkAbstractView::NodeChanged>(node); }
  void Removed(const mitk::DataNode* node) { Forward<&QmitkAbstractView::NodeRemoved>(node); }

  void Connect()
  {
    // Calling it twice does nothing more, and a null storage leaves the view without node events.
    if (m_Connected || m_Storage.IsNull())
      return;
    m_Storage->AddNodeEvent.AddListener(mitk::MessageDelegate1<Private, const mitk::DataNode*>(this, &Private::Added));
    m_Storage->ChangedNodeEvent.AddListener(
      mitk::MessageDelegate1<Private, const mitk::DataNode*>(this, &Private::Changed));
    m_Storage->RemoveNodeEvent.AddListener(
      mitk::MessageDelegate1<Private, const mitk::DataNode*>(this, &Private::Removed));
    m_Connected = true;
  }

  void Disconnect()
  {
    if (!m_Connected)
      return;
    m_Storage->AddNodeEvent.RemoveListener(
      mitk::MessageDelegate1<Private, const mitk::DataNode*>(this, &Private::Added));
    m_Storage->ChangedNodeEvent.RemoveListener(
      mitk::MessageDelegate1<Private, const mitk::DataNode*>(this, &Private::Changed));
    m_Storage->RemoveNodeEvent.RemoveListener(
      mitk::MessageDelegate1<Private, const mitk::DataNode*>(this, &Private::Removed));
    m_Connected = false;
  }

  QmitkAbstractView* m_View;
  mitk::DataStorage::Pointer m_Storage;
  berry::ISelectionService* m_SelectionService = nullptr;
  bool m_InHandler = false;
  bool m_Connected = false;
  bool m_Stopped = false;
};

QmitkAbstractView::QmitkAbstractView() : d(std::make_unique<Private>(this))
{
  d->m_Storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
}

QmitkAbstractView::~QmitkAbstractView()
{
  StopNodeEvents();
}

void QmitkAbstractView::StopNodeEvents()
{
  if (d->m_Stopped)
    return;
  // Set before detaching, so later calls and a later CreatePartControl do nothing.
  d->m_Stopped = true;
  d->Disconnect();
  if (d->m_SelectionService)
    d->m_SelectionService->RemoveSelectionListener(d.get());
}

void QmitkAbstractView::CreatePartControl(QWidget* parent)
{
  berry::QtViewPart::CreatePartControl(parent);
  // A view stopped before its controls exist never attaches its listeners.
  if (d->m_Stopped)
    return;
  d->Connect();
  if (auto site = GetSite())
    if (auto window = site->GetWorkbenchWindow())
    {
      // Kept so that StopNodeEvents and the selection helpers use the same service the listener
      // was added to.
      d->m_SelectionService = window->GetSelectionService();
      d->m_SelectionService->AddSelectionListener(d.get());
    }
}

mitk::DataStorage::Pointer QmitkAbstractView::GetDataStorage() const
{
  return d->m_Storage;
}

mitk::IRenderWindowPart* QmitkAbstractView::GetRenderWindowPart(
  mitk::WorkbenchUtil::IRenderWindowPartStrategies strategies) const
{
  auto site = GetSite();
  return site ? mitk::WorkbenchUtil::GetRenderWindowPart(site->GetPage(), strategies) : nullptr;
}

void QmitkAbstractView::RequestRenderWindowUpdate()
{
  mitk::RenderingManager::GetInstance()->RequestUpdateAll();
}

QList<mitk::DataNode::Pointer> QmitkAbstractView::GetDataManagerSelection() const
{
  if (!d->m_SelectionService)
    return {};
  // Reads the current selection of the data manager view; a null or non-node selection gives an
  // empty list.
  auto selection = std::dynamic_pointer_cast<const mitk::DataNodeSelection>(
    d->m_SelectionService->GetSelection("org.mitk.views.datamanager"));
  return selection ? selection->GetSelectedDataNodes() : QList<mitk::DataNode::Pointer>();
}

void QmitkAbstractView::FireNodeSelected(mitk::DataNode::Pointer node)
{
  QList<mitk::DataNode::Pointer> nodes;
  // A null node publishes an empty selection instead of nothing.
  if (node.IsNotNull())
    nodes.push_back(node);
  FireNodesSelected(nodes);
}

void QmitkAbstractView::FireNodesSelected(const QList<mitk::DataNode::Pointer>& nodes)
{
  auto site = GetSite();
  auto page = site ? site->GetPage() : nullptr;
  if (!page || !d->m_SelectionService)
    return;
  // Looked up through the page, so the published source is this view's part pointer, which the
  // listener's own-source check matches.
  berry::IWorkbenchPart::Pointer self = page->FindView(site->GetId());
  d->m_SelectionService->Publish(self, std::make_shared<mitk::DataNodeSelection>(nodes));
}

mitk::IPreferences* QmitkAbstractView::GetPreferences() const
{
  const QString id = GetSite() ? GetSite()->GetId() : QString(metaObject()->className());
  return mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/" + id.toStdString());
}

// The default hooks do nothing; subclasses override the ones they need.
void QmitkAbstractView::OnSelectionChanged(berry::IWorkbenchPart::Pointer, const QList<mitk::DataNode::Pointer>&) {}
void QmitkAbstractView::NodeAdded(const mitk::DataNode*) {}
void QmitkAbstractView::NodeChanged(const mitk::DataNode*) {}
void QmitkAbstractView::NodeRemoved(const mitk::DataNode*) {}
