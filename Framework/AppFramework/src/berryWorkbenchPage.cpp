/*
 * Implements a workbench page on a QMainWindow: views live in dock widgets around a tab widget
 * that holds the editors. Each open part has a Record owning the part, its reference and its
 * widgets, and the page searches that one list by part or by view id. A perspective is built by
 * letting its factory fill a PageLayout, then creating and docking each placed view. Dock sizes
 * are queued as closures and applied once the main window is visible. Part lifecycle events go out
 * through the window's part service, and closing a record also tells the selection service.
 */
#include "berryWorkbenchPage.h"

#include "berryWorkbench.h"
#include "berryWorkbenchWindow.h"
#include "berryIPerspectiveFactory.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <stdexcept>

namespace berry
{
  // Qt does not close the dock here; the page handles CloseRequested and destroys the dock itself
  // together with the view.
  void ViewDockWidget::closeEvent(QCloseEvent* event)
  {
    event->ignore();
    emit CloseRequested();
  }

  void PageLayout::AddView(const QString& viewId, int relationship, float ratio, const QString& refId)
  {
    // A view placed twice keeps its first placement, and later calls are ignored.
    for (const auto& placement : m_Placements)
      if (placement.viewId == viewId)
        return;
    m_Placements.push_back(Placement{viewId, relationship, ratio, refId, std::make_shared<ViewLayout>()});
  }

  IViewLayout::Pointer PageLayout::GetViewLayout(const QString& viewId)
  {
    // Null when the view was never added, so callers must check.
    for (const auto& placement : m_Placements)
      if (placement.viewId == viewId)
        return placement.layout;
    return nullptr;
  }

  namespace
  {
    class PartSite : public IWorkbenchPartSite
    {
    public:
      // Holds the page weakly, so a site kept by a part does not keep the page alive. GetPage and
      // GetWorkbenchWindow return null once the page is gone.
      PartSite(QString id, std::weak_ptr<WorkbenchPage> page, IWorkbenchPart* part)
        : m_Id(std::move(id)), m_Page(std::move(page)), m_Part(part)
      {
      }
      QString GetId() const override { return m_Id; }
      SmartPointer<IWorkbenchPage> GetPage() const override { return m_Page.lock(); }
      SmartPointer<IWorkbenchWindow> GetWorkbenchWindow() const override
      {
        auto page = m_Page.lock();
        return page ? page->GetWorkbenchWindow() : nullptr;
      }
      IWorkbenchPart* GetPart() const override { return m_Part; }

    private:
      QString m_Id;
      std::weak_ptr<WorkbenchPage> m_Page;
      IWorkbenchPart* m_Part;
    };

    class PartReference : public IWorkbenchPartReference
    {
    public:
      PartReference(QString id, QString name, std::weak_ptr<WorkbenchPage> page)
        : m_Id(std::move(id)), m_Name(std::move(name)), m_Page(std::move(page))
      {
      }
      QString GetId() const override { return m_Id; }
      QString GetPartName() const override { return m_Name; }
      // The flag is ignored. Returns null after the record is closed, since CloseRecord clears the
      // part.
      IWorkbenchPart::Pointer GetPart(bool) override { return m_Part.lock(); }
      SmartPointer<IWorkbenchPage> GetPage() const override { return m_Page.lock(); }
      void SetPart(const IWorkbenchPart::Pointer& part) { m_Part = part; }

    private:
      QString m_Id;
      QString m_Name;
      std::weak_ptr<WorkbenchPage> m_Page;
      std::weak_ptr<IWorkbenchPart> m_Part;
    };

    // RIGHT and any unknown relationship map to the right dock area.
    Qt::DockWidgetArea AreaOf(int relationship)
    {
      switch (relationship)
      {
        case IPageLayout::LEFT:
          return Qt::LeftDockWidgetArea;
        case IPageLayout::TOP:
          return Qt::TopDockWidgetArea;
        case IPageLayout::BOTTOM:
          return Qt::BottomDockWidgetArea;
        default:
          return Qt::RightDockWidgetArea;
      }
    }

    // Builds the part's controls in the container; a part that gave the container no layout
    // has its child widgets fill it.
    void CreateControls(IWorkbenchPart* part, QWidget* container)
    {
      try
      {
        // A part that throws still keeps its partly built container; the error is only logged.
        part->CreatePartControl(container);
      }
      catch (const std::exception& e)
      {
        qWarning().noquote() << "The part" << container->objectName() << "failed to create its controls:" << e.what();
      }
      if (container->layout())
        return;
      auto* layout = new QVBoxLayout(container);
      layout->setContentsMargins(0, 0, 0, 0);
      // Only direct, non-window children are stacked top to bottom with no margins.
      for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
          layout->addWidget(child);
    }

    bool IsHorizontal(int relationship)
    {
      return relationship == IPageLayout::LEFT || relationship == IPageLayout::RIGHT;
    }
  }

  // One per open view or editor. dock is set only for views and container for both. The QPointers
  // become null if Qt deletes the widgets.
  struct WorkbenchPage::Record
  {
    QString id;
    bool isView = true;
    IWorkbenchPart::Pointer part;
    std::shared_ptr<PartReference> reference;
    QPointer<QDockWidget> dock;
    QPointer<QWidget> container;
  };

  WorkbenchPage::WorkbenchPage(WorkbenchWindow* window, QMainWindow* mainWindow, QTabWidget* editorArea)
    : m_Window(window), m_MainWindow(mainWindow), m_EditorArea(editorArea)
  {
  }

  WorkbenchPage::~WorkbenchPage()
  {
    CloseAll();
  }

  SmartPointer<IWorkbenchWindow> WorkbenchPage::GetWorkbenchWindow() const
  {
    // Requires the window to be owned by a shared_ptr, as Workbench::OpenWorkbenchWindow does.
    return m_Window->shared_from_this();
  }

  WorkbenchPage::Record* WorkbenchPage::FindRecord(const IWorkbenchPart* part) const
  {
    for (const auto& record : m_Records)
      if (record->part.get() == part)
        return record.get();
    return nullptr;
  }

  WorkbenchPage::Record* WorkbenchPage::FindViewRecord(const QString& id) const
  {
    for (const auto& record : m_Records)
      if (record->isView && record->id == id)
        return record.get();
    return nullptr;
  }

  IWorkbenchPartReference::Pointer WorkbenchPage::GetReference(const IWorkbenchPart* part) const
  {
    Record* record = FindRecord(part);
    return record ? record->reference : nullptr;
  }

  void WorkbenchPage::Fire(IPartListener::Events::Type type, Record* record)
  {
    m_Window->GetPartServiceImpl().Fire(type, record->reference);
  }

  WorkbenchPage::Record* WorkbenchPage::CreateViewRecord(const QString& viewId)
  {
    auto* workbench = static_cast<Workbench*>(m_Window->GetWorkbench());
    auto descriptor = workbench->GetViewRegistry()->Find(viewId);
    if (!descriptor)
    {
      qWarning().noquote() << "No view is registered with the id" << viewId;
      return nullptr;
    }
    // A factory that throws is logged and yields no record.
    IViewPart* raw = nullptr;
    try
    {
      raw = descriptor->CreateView();
    }
    catch (const std::exception& e)
    {
      qWarning().noquote() << "Cannot create the view" << viewId << ":" << e.what();
      return nullptr;
    }
    auto record = std::make_unique<Record>();
    record->id = viewId;
    record->isView = true;
    // From here on the record owns the raw part.
    record->part = IViewPart::Pointer(raw);
    record->reference = std::make_shared<PartReference>(viewId, descriptor->GetLabel(), weak_from_this());
    record->reference->SetPart(record->part);
    // The site is set before the controls are built, so CreatePartControl can already reach its
    // id, page and window.
    raw->InitSite(std::make_shared<PartSite>(viewId, weak_from_this(), raw));

    auto* dock = new ViewDockWidget(descriptor->GetLabel(), m_MainWindow);
    dock->setObjectName(viewId);
    auto* container = new QWidget(dock);
    container->setObjectName(viewId);
    dock->setWidget(container);
    record->dock = dock;
    record->container = container;
    Record* result = record.get();
    m_Records.push_back(std::move(record));
    // The dock's close button hides the view through HideView instead of letting Qt close it.
    QObject::connect(dock, &ViewDockWidget::CloseRequested, dock, [this, viewId]() {
      // Deferred: the dock is destroyed with the view.
      QTimer::singleShot(0, m_MainWindow, [this, viewId]() {
        // Looked up by id again, because the record may already be gone when the timer fires.
        if (Record* r = FindViewRecord(viewId))
          HideView(std::dynamic_pointer_cast<IViewPart>(r->part));
      });
    });
    CreateControls(raw, container);
    Fire(IPartListener::Events::OPENED, result);
    // Connected after OPENED, so visibility events from the first show come after it.
    QObject::connect(dock, &QDockWidget::visibilityChanged, dock, [this, viewId](bool visible) {
      if (Record* r = FindViewRecord(viewId))
        Fire(visible ? IPartListener::Events::VISIBLE : IPartListener::Events::HIDDEN, r);
    });
    return result;
  }

  void WorkbenchPage::PlaceDock(QDockWidget* dock, int relationship, float ratio, QDockWidget* reference)
  {
    // LEFT and RIGHT split side by side, TOP and BOTTOM stack. The new dock comes first for LEFT
    // and TOP.
    const Qt::Orientation orientation = IsHorizontal(relationship) ? Qt::Horizontal : Qt::Vertical;
    const bool newFirst = relationship == IPageLayout::LEFT || relationship == IPageLayout::TOP;
    // Keeps both pieces visible: a ratio of 0 becomes 0.05 and 1.2 becomes 0.95.
    ratio = std::clamp(ratio, 0.05f, 0.95f);
    if (!reference)
    {
      // Docks that share an area run across the split direction, so a LEFT or RIGHT dock is added
      // with vertical orientation.
      m_MainWindow->addDockWidget(AreaOf(relationship), dock, orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal);
      // Without a reference the share is of the whole window. For example, RIGHT with ratio 0.3
      // gives the dock 0.7 of the width.
      const float share = newFirst ? ratio : 1.0f - ratio;
      QPointer<QDockWidget> guard(dock);
      // Sizes are deferred because a hidden main window has no meaningful size yet. The guard
      // skips docks deleted in the meantime.
      m_PendingSizes.push_back([this, guard, share, orientation]() {
        if (!guard || !m_MainWindow)
          return;
        const int total = orientation == Qt::Horizontal ? m_MainWindow->width() : m_MainWindow->height();
        m_MainWindow->resizeDocks({guard}, {std::max(1, int(share * total))}, orientation);
      });
      return;
    }
    // splitDockWidget places its second argument after the first. So for LEFT and TOP the dock is
    // split off the reference, then the reference is split off the dock to swap their order.
    if (newFirst)
    {
      m_MainWindow->splitDockWidget(reference, dock, orientation);
      m_MainWindow->splitDockWidget(dock, reference, orientation);
    }
    else
    {
      m_MainWindow->splitDockWidget(reference, dock, orientation);
    }
    QPointer<QDockWidget> first(newFirst ? dock : reference);
    QPointer<QDockWidget> second(newFirst ? reference : dock);
    m_PendingSizes.push_back([this, first, second, ratio, orientation]() {
      if (!first || !second || !m_MainWindow)
        return;
      // The pair divides its current combined size; for example, 600 pixels with ratio 0.25 become
      // 150 and 450.
      const int total = orientation == Qt::Horizontal ? first->width() + second->width() : first->height() + second->height();
      m_MainWindow->resizeDocks({first, second}, {std::max(1, int(ratio * total)), std::max(1, int((1 - ratio) * total))},
                                orientation);
    });
  }

  void WorkbenchPage::ApplyLayout(const PageLayout& layout)
  {
    // Only the editor area's visibility changes; open editors stay open.
    if (m_EditorArea)
      m_EditorArea->setVisible(layout.IsEditorAreaVisible());
    for (const auto& placement : layout.GetPlacements())
    {
      // A view that is already open keeps its dock and is not placed again.
      if (FindViewRecord(placement.viewId))
        continue;
      Record* record = CreateViewRecord(placement.viewId);
      if (!record)
        continue;
      QDockWidget* reference = nullptr;
      // A reference that is not placed yet, because it comes later in the list or failed to open,
      // falls back to docking beside the editor area.
      if (placement.refId != IPageLayout::ID_EDITOR_AREA)
      {
        Record* ref = FindViewRecord(placement.refId);
        if (ref)
          reference = ref->dock;
        else
          qWarning().noquote() << "View" << placement.viewId << "is placed beside" << placement.refId
                               << ", which is not in the layout; placed beside the editor area";
      }
      // Docks can always float; closing and moving depend on the placement's view layout.
      QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetFloatable;
      if (placement.layout->GetCloseable())
        features |= QDockWidget::DockWidgetClosable;
      if (placement.layout->GetMoveable())
        features |= QDockWidget::DockWidgetMovable;
      record->dock->setFeatures(features);
      PlaceDock(record->dock, placement.relationship, placement.ratio, reference);
      record->dock->show();
    }
  }

  void WorkbenchPage::ApplyPendingSizes()
  {
    // Moved out and cleared so the list can be refilled while the taken closures run; a moved-from
    // vector is not guaranteed to be empty.
    auto pending = std::move(m_PendingSizes);
    m_PendingSizes.clear();
    for (auto& resize : pending)
      resize();
  }

  void WorkbenchPage::BuildPerspective(const IPerspectiveDescriptor::Pointer& perspective)
  {
    // Every view is closed, newest first, while editors stay open. The iterator steps forward
    // before CloseRecord erases the record under it.
    for (auto it = m_Records.rbegin(); it != m_Records.rend();)
    {
      Record* record = it->get();
      ++it;
      if (record->isView)
        CloseRecord(record);
    }
    m_Perspective = perspective;
    // A null perspective leaves the page with no views.
    if (!perspective)
      return;
    std::unique_ptr<IPerspectiveFactory> factory(perspective->CreateFactory());
    if (!factory)
    {
      qWarning().noquote() << "The perspective" << perspective->GetId() << "has no factory";
      return;
    }
    auto layout = std::make_shared<PageLayout>(perspective->GetId());
    // The factory only records placements here; ApplyLayout creates the docks afterwards.
    factory->CreateInitialLayout(layout);
    ApplyLayout(*layout);
    // While the window is hidden the sizes stay queued for a later ApplyPendingSizes call.
    if (m_MainWindow && m_MainWindow->isVisible())
      ApplyPendingSizes();
  }

  void WorkbenchPage::SetPerspective(const IPerspectiveDescriptor::Pointer& perspective)
  {
    // Switching to the perspective already shown does nothing; ResetPerspective is the way to
    // rebuild it.
    if (perspective && (!m_Perspective || perspective->GetId() != m_Perspective->GetId()))
      BuildPerspective(perspective);
  }

  void WorkbenchPage::ResetPerspective()
  {
    // Rebuilds from the factory, discarding the views the user opened, closed or moved since.
    BuildPerspective(m_Perspective);
  }

  IViewPart::Pointer WorkbenchPage::ShowView(const QString& viewId)
  {
    Record* record = FindViewRecord(viewId);
    if (!record)
    {
      record = CreateViewRecord(viewId);
      if (!record)
        return nullptr;
      // A view outside the perspective is docked on the right.
      m_MainWindow->addDockWidget(Qt::RightDockWidgetArea, record->dock);
    }
    record->dock->show();
    record->dock->raise();
    // Activation gives the part focus and fires DEACTIVATED for the previously active part.
    SetActive(record);
    return std::dynamic_pointer_cast<IViewPart>(record->part);
  }

  IViewPart::Pointer WorkbenchPage::FindView(const QString& viewId) const
  {
    Record* record = FindViewRecord(viewId);
    return record ? std::dynamic_pointer_cast<IViewPart>(record->part) : nullptr;
  }

  void WorkbenchPage::HideView(const IViewPart::Pointer& view)
  {
    if (Record* record = FindRecord(view.get()))
      CloseRecord(record);
  }

  void WorkbenchPage::CloseRecord(Record* record)
  {
    // The active part is deactivated before CLOSED, so listeners see the events in that order.
    if (m_Active == record)
    {
      Fire(IPartListener::Events::DEACTIVATED, record);
      m_Active = nullptr;
    }
    Fire(IPartListener::Events::CLOSED, record);
    m_Window->GetSelectionServiceImpl().PartClosed(record->id);
    auto it = std::find_if(m_Records.begin(), m_Records.end(), [record](const auto& r) { return r.get() == record; });
    std::unique_ptr<Record> owned = std::move(*it);
    m_Records.erase(it);
    if (owned->dock)
      QObject::disconnect(owned->dock, nullptr, nullptr, nullptr);
    // The part goes before its widgets, so that it can still reach them.
    owned->reference->SetPart(nullptr);
    owned->part.reset();
    if (owned->dock)
    {
      // A view's container is a child of its dock and is deleted with it. An editor's container is
      // deleted on its own, which also removes its tab.
      m_MainWindow->removeDockWidget(owned->dock);
      delete owned->dock;
    }
    else if (owned->container)
    {
      delete owned->container;
    }
  }

  QList<IViewPart::Pointer> WorkbenchPage::GetViews() const
  {
    QList<IViewPart::Pointer> views;
    for (const auto& record : m_Records)
      if (record->isView)
        views.push_back(std::dynamic_pointer_cast<IViewPart>(record->part));
    return views;
  }

  IEditorPart::Pointer WorkbenchPage::OpenEditor(const IEditorInput::Pointer& input, const QString& editorId, bool activate)
  {
    for (const auto& record : m_Records)
    {
      auto editor = std::dynamic_pointer_cast<IEditorPart>(record->part);
      // An editor with the same id and an equal input is reused instead of opening a second one.
      // Equal means the same pointer, or the input's IsEqual.
      if (!record->isView && record->id == editorId && editor &&
          (editor->GetEditorInput() == input || (input && input->IsEqual(editor->GetEditorInput().get()))))
      {
        if (activate)
          SetActive(record.get());
        return editor;
      }
    }
    auto* workbench = static_cast<Workbench*>(m_Window->GetWorkbench());
    const EditorDescriptor* descriptor = workbench->GetEditorRegistry()->Find(editorId);
    if (!descriptor)
    {
      qWarning().noquote() << "No editor is registered with the id" << editorId;
      return nullptr;
    }
    IEditorPart* raw = nullptr;
    try
    {
      // Errors are logged; a null or failed creation returns null with no record.
      raw = descriptor->element->CreateExecutableExtension<IEditorPart>("class");
    }
    catch (const std::exception& e)
    {
      qWarning().noquote() << "Cannot create the editor" << editorId << ":" << e.what();
    }
    if (!raw)
      return nullptr;
    auto record = std::make_unique<Record>();
    record->id = editorId;
    record->isView = false;
    record->part = IEditorPart::Pointer(raw);
    record->reference = std::make_shared<PartReference>(editorId, descriptor->label, weak_from_this());
    record->reference->SetPart(record->part);
    raw->InitSite(std::make_shared<PartSite>(editorId, weak_from_this(), raw));
    // The input is set before the controls are built, so CreatePartControl can read it.
    raw->SetInput(input);
    auto* container = new QWidget;
    container->setObjectName(editorId);
    // An empty label falls back to the editor id as the tab title.
    m_EditorArea->addTab(container, descriptor->label.isEmpty() ? editorId : descriptor->label);
    record->container = container;
    Record* result = record.get();
    m_Records.push_back(std::move(record));
    CreateControls(raw, container);
    Fire(IPartListener::Events::OPENED, result);
    if (activate)
    {
      m_EditorArea->setCurrentWidget(container);
      SetActive(result);
    }
    return std::dynamic_pointer_cast<IEditorPart>(result->part);
  }

  bool WorkbenchPage::CloseEditor(const IEditorPart::Pointer& editor, bool)
  {
    Record* record = FindRecord(editor.get());
    if (!record || record->isView)
      return false;
    CloseRecord(record);
    return true;
  }

  QList<IEditorPart::Pointer> WorkbenchPage::GetEditors() const
  {
    QList<IEditorPart::Pointer> editors;
    for (const auto& record : m_Records)
      if (!record->isView)
        editors.push_back(std::dynamic_pointer_cast<IEditorPart>(record->part));
    return editors;
  }

  IEditorPart::Pointer WorkbenchPage::GetActiveEditor() const
  {
    if (m_Active && !m_Active->isView)
      return std::dynamic_pointer_cast<IEditorPart>(m_Active->part);
    // When a view or nothing is active, the editor in the current tab counts as active.
    if (m_EditorArea)
      for (const auto& record : m_Records)
        if (!record->isView && record->container == m_EditorArea->currentWidget())
          return std::dynamic_pointer_cast<IEditorPart>(record->part);
    return nullptr;
  }

  IWorkbenchPart::Pointer WorkbenchPage::GetActivePart() const
  {
    return m_Active ? m_Active->part : nullptr;
  }

  void WorkbenchPage::SetActive(Record* record)
  {
    if (record == m_Active)
      return;
    if (m_Active)
      Fire(IPartListener::Events::DEACTIVATED, m_Active);
    m_Active = record;
    if (!record)
      return;
    Fire(IPartListener::Events::ACTIVATED, record);
    // Only this path moves keyboard focus; focus-driven activation does not.
    record->part->SetFocus();
  }

  void WorkbenchPage::Activate(const IWorkbenchPart::Pointer& part)
  {
    if (Record* record = FindRecord(part.get()))
    {
      BringToTop(part);
      SetActive(record);
    }
  }

  void WorkbenchPage::BringToTop(const IWorkbenchPart::Pointer& part)
  {
    Record* record = FindRecord(part.get());
    if (!record)
      return;
    if (record->dock)
    {
      record->dock->show();
      record->dock->raise();
    }
    else if (m_EditorArea && record->container)
    {
      m_EditorArea->setCurrentWidget(record->container);
    }
    Fire(IPartListener::Events::BROUGHT_TO_TOP, record);
  }

  bool WorkbenchPage::IsPartVisible(const IWorkbenchPart::Pointer& part) const
  {
    Record* record = FindRecord(part.get());
    return record && record->container && record->container->isVisible();
  }

  IWorkbenchPart::Pointer WorkbenchPage::PartOfWidget(QWidget* widget) const
  {
    // Walks up from the widget through its parents to the first part container.
    for (; widget; widget = widget->parentWidget())
      for (const auto& record : m_Records)
        if (record->container == widget)
          return record->part;
    return nullptr;
  }

  void WorkbenchPage::SetActivePartFromFocus(QWidget* focusWidget)
  {
    auto part = PartOfWidget(focusWidget);
    if (!part)
      return;
    Record* record = FindRecord(part.get());
    // Focus is already in the part, so unlike SetActive this does not call SetFocus again.
    if (record == m_Active)
      return;
    if (m_Active)
      Fire(IPartListener::Events::DEACTIVATED, m_Active);
    m_Active = record;
    Fire(IPartListener::Events::ACTIVATED, record);
  }

  void WorkbenchPage::CloseAll()
  {
    while (!m_Records.empty())
    {
      // Views first (last opened first), then the editors.
      auto it = std::find_if(m_Records.rbegin(), m_Records.rend(), [](const auto& r) { return r->isView; });
      // Falls back to the last record only when no views remain, so editors close newest first.
      CloseRecord(it != m_Records.rend() ? it->get() : m_Records.back().get());
    }
  }
}
