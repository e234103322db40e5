/*
 * Builds and tears down the workbench main window and the services that fan part and selection
 * events out to listeners. Open creates a QMainWindow with an editor tab widget at its centre,
 * creates the page, opens the default editor, lays out a perspective (fresh or from saved
 * settings), shows the window, then applies dock sizes and the saved dock state. Dispose
 * optionally saves the layout to the settings group, closes every part, and deletes the window.
 * PartService and SelectionService notify a copy of their listener list, so a listener may add or
 * remove listeners from inside a callback. WindowConfigurer holds the title, bar visibility and
 * initial size that Open reads.
 */
#include "berryWorkbenchWindow.h"

#include "berryWorkbench.h"
#include "berryWorkbenchAdvisor.h"
#include "berryWorkbenchWindowAdvisor.h"
#include "QmitkAbstractRenderEditor.h"
#include "mitkIDataStorageService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QSettings>
#include <QTabWidget>
#include <QtDebug>

#include <algorithm>

namespace berry
{
  namespace
  {
    // Settings group for the perspective id, open view ids, dock state and geometry; Dispose
    // writes it, Restore and Open read it.
    const char* const LayoutGroup = "Workbench";
  }

  WorkbenchMainWindow::WorkbenchMainWindow(Workbench* workbench) : m_Workbench(workbench)
  {
    // Lets docks be split beside each other inside one dock area.
    setDockNestingEnabled(true);
  }

  void WorkbenchMainWindow::closeEvent(QCloseEvent* event)
  {
    // The workbench destroys the window once it closed.
    event->ignore();
    // Ignoring the event stops Qt from closing the window on its own, so closing always goes
    // through Workbench::Close.
    m_Workbench->Close();
  }

  void PartService::AddPartListener(IPartListener* listener)
  {
    // Null and already-registered listeners are ignored, so each listener gets an event once.
    if (listener && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
      m_Listeners.push_back(listener);
  }

  void PartService::RemovePartListener(IPartListener* listener)
  {
    // Removing a listener that was never added does nothing.
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
  }

  IWorkbenchPart::Pointer PartService::GetActivePart() const
  {
    return m_Active ? m_Active->GetPart(false) : nullptr;
  }

  void PartService::Fire(IPartListener::Events::Type type, const IWorkbenchPartReference::Pointer& reference)
  {
    // The active reference changes before listeners run, so GetActivePart inside PartActivated
    // already returns the new part; a DEACTIVATED for a part that is not the active one leaves it
    // unchanged.
    if (type == IPartListener::Events::ACTIVATED)
      m_Active = reference;
    else if (type == IPartListener::Events::DEACTIVATED && m_Active == reference)
      m_Active = nullptr;
    // Iterating a copy keeps the loop valid when callbacks add or remove listeners; one removed
    // mid-dispatch is skipped by the check below, and one added mid-dispatch misses this event.
    const auto listeners = m_Listeners;
    for (IPartListener* listener : listeners)
    {
      if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        continue;
      // The event types work as a bit mask per listener; the switch handles one type at a time, so
      // a combined value reaches the default branch and calls nothing.
      if (!(listener->GetPartEventTypes() & type))
        continue;
      switch (type)
      {
        case IPartListener::Events::ACTIVATED:
          listener->PartActivated(reference);
          break;
        case IPartListener::Events::BROUGHT_TO_TOP:
          listener->PartBroughtToTop(reference);
          break;
        case IPartListener::Events::CLOSED:
          listener->PartClosed(reference);
          break;
        case IPartListener::Events::DEACTIVATED:
          listener->PartDeactivated(reference);
          break;
        case IPartListener::Events::OPENED:
          listener->PartOpened(reference);
          break;
        case IPartListener::Events::HIDDEN:
          listener->PartHidden(reference);
          break;
        case IPartListener::Events::VISIBLE:
          listener->PartVisible(reference);
          break;
        case IPartListener::Events::INPUT_CHANGED:
          listener->PartInputChanged(reference);
          break;
        default:
          break;
      }
    }
  }

  void SelectionService::AddSelectionListener(ISelectionListener* listener)
  {
    if (listener && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
      m_Listeners.push_back(listener);
  }

  void SelectionService::RemoveSelectionListener(ISelectionListener* listener)
  {
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
  }

  void SelectionService::Publish(const IWorkbenchPart::Pointer& sourcePart, const ISelection::Pointer& selection)
  {
    // A per-part selection is stored only when the part has a site, keyed by the site id; the last
    // selection is updated every time, even to null.
    if (sourcePart && sourcePart->GetSite())
      m_ByPart.insert(sourcePart->GetSite()->GetId(), selection);
    m_Last = selection;
    const auto listeners = m_Listeners;
    for (ISelectionListener* listener : listeners)
      if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
        listener->SelectionChanged(sourcePart, selection);
  }

  ISelection::Pointer SelectionService::GetSelection(const QString& partId) const
  {
    // An unknown id gives a null pointer.
    return m_ByPart.value(partId);
  }

  void SelectionService::PartClosed(const QString& partId)
  {
    m_ByPart.remove(partId);
  }

  namespace
  {
    // Holds the window weakly so the configurer does not keep it alive; by default the menu and
    // status bars are shown and the size is 1024 by 768.
    class WindowConfigurer : public IWorkbenchWindowConfigurer
    {
    public:
      WindowConfigurer(std::weak_ptr<WorkbenchWindow> window, IWorkbenchConfigurer::Pointer workbenchConfigurer)
        : m_Window(std::move(window)), m_WorkbenchConfigurer(std::move(workbenchConfigurer))
      {
      }
      IWorkbenchWindow::Pointer GetWindow() const override { return m_Window.lock(); }
      IWorkbenchConfigurer::Pointer GetWorkbenchConfigurer() const override { return m_WorkbenchConfigurer; }
      QString GetTitle() const override { return m_Title; }
      void SetTitle(const QString& title) override
      {
        m_Title = title;
        // Before Open creates the main window the title is only stored; Open later reads it
        // through GetTitle.
        if (auto window = m_Window.lock(); window && window->GetControl())
          window->SetText(title);
      }
      void SetShowMenuBar(bool show) override { m_ShowMenuBar = show; }
      bool GetShowMenuBar() const override { return m_ShowMenuBar; }
      void SetShowStatusLine(bool show) override { m_ShowStatusLine = show; }
      bool GetShowStatusLine() const override { return m_ShowStatusLine; }
      void SetInitialSize(int width, int height) override { m_Size = QSize(width, height); }
      // Not part of the interface: Open reaches it through a dynamic_cast, so a configurer of
      // another type leaves Qt's default size.
      QSize GetInitialSize() const { return m_Size; }

    private:
      std::weak_ptr<WorkbenchWindow> m_Window;
      IWorkbenchConfigurer::Pointer m_WorkbenchConfigurer;
      QString m_Title;
      bool m_ShowMenuBar = true;
      bool m_ShowStatusLine = true;
      QSize m_Size{1024, 768};
    };
  }

  IWorkbenchWindowConfigurer::Pointer MakeWindowConfigurer(const std::shared_ptr<WorkbenchWindow>& window,
                                                           const IWorkbenchConfigurer::Pointer& workbenchConfigurer)
  {
    return std::make_shared<WindowConfigurer>(window, workbenchConfigurer);
  }

  WorkbenchWindow::WorkbenchWindow(Workbench* workbench) : m_Workbench(workbench) {}

  WorkbenchWindow::~WorkbenchWindow()
  {
    // Disposing here never saves the layout; saving happens only when Dispose is called with true.
    Dispose(false);
  }

  Shell::Pointer WorkbenchWindow::GetShell() const
  {
    // Needs the window to be owned by a shared_ptr; the cast drops const because this getter is
    // const.
    return std::const_pointer_cast<WorkbenchWindow>(shared_from_this());
  }

  IWorkbench* WorkbenchWindow::GetWorkbench() const
  {
    return m_Workbench;
  }

  bool WorkbenchWindow::Close()
  {
    // Closing is left to the workbench, as in the main window's closeEvent.
    return m_Workbench->Close();
  }

  QWidget* WorkbenchWindow::GetControl() const
  {
    return m_MainWindow;
  }

  void WorkbenchWindow::SetText(const QString& text)
  {
    if (m_MainWindow)
      m_MainWindow->setWindowTitle(text);
  }

  QString WorkbenchWindow::GetText() const
  {
    return m_MainWindow ? m_MainWindow->windowTitle() : QString();
  }

  void WorkbenchWindow::Open(WorkbenchWindowAdvisor* advisor, const IWorkbenchWindowConfigurer::Pointer& configurer,
                             const QString& perspectiveId, bool restore)
  {
    // The window takes ownership of the advisor; PreWindowOpen runs before any widget exists, so
    // it can still change the configurer.
    m_Advisor.reset(advisor);
    m_Advisor->PreWindowOpen();

    m_MainWindow = new WorkbenchMainWindow(m_Workbench);
    m_MainWindow->setObjectName("WorkbenchWindow");
    m_MainWindow->setWindowTitle(configurer->GetTitle());
    if (auto* c = dynamic_cast<WindowConfigurer*>(configurer.get()))
      m_MainWindow->resize(c->GetInitialSize());
    m_MainWindow->menuBar()->setVisible(configurer->GetShowMenuBar());
    m_MainWindow->statusBar()->setVisible(configurer->GetShowStatusLine());
    m_EditorArea = new QTabWidget(m_MainWindow);
    m_EditorArea->setObjectName(IPageLayout::ID_EDITOR_AREA);
    m_EditorArea->setTabBarAutoHide(true);
    m_EditorArea->setDocumentMode(true);
    m_MainWindow->setCentralWidget(m_EditorArea);

    m_Page = std::make_shared<WorkbenchPage>(this, m_MainWindow, m_EditorArea);
    // The main window is the connection's context, so the lambda stops with it; the page check
    // covers focus changes after Dispose resets the page.
    m_FocusConnection = QObject::connect(qApp, &QApplication::focusChanged, m_MainWindow,
                                         [this](QWidget*, QWidget* now) {
                                           if (m_Page)
                                             m_Page->SetActivePartFromFocus(now);
                                         });

    // The default editor first, so that the views find its render windows.
    if (const EditorDescriptor* editor = m_Workbench->GetEditorRegistry()->GetDefaultEditor())
    {
      // The default editor opens without being activated; lacking an advisor input, it gets the
      // default data storage.
      IEditorInput::Pointer input = m_Workbench->GetAdvisor()->GetDefaultPageInput();
      if (!input)
        input = std::make_shared<QmitkDataStorageEditorInput>(
          mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage());
      m_Page->OpenEditor(input, editor->id, false);
    }

    auto* perspectives = m_Workbench->GetPerspectiveRegistry();
    // Fallback order: the requested id, else the registry default; an unknown non-empty id warns
    // first, and the result is still null when no perspective is registered.
    auto perspective = perspectives->FindPerspectiveWithId(perspectiveId);
    if (!perspective && !perspectiveId.isEmpty())
      qWarning().noquote() << "No perspective is registered with the id" << perspectiveId;
    if (!perspective)
      perspective = perspectives->FindPerspectiveWithId(perspectives->GetDefaultPerspective());
    if (restore)
      Restore(perspective);
    else
      m_Page->BuildPerspective(perspective);

    // The window is shown only if PostWindowCreate has not shown it already.
    m_Advisor->PostWindowCreate();
    if (!m_MainWindow->isVisible())
      m_MainWindow->show();
    // Dock ratios need the window's real size, so they are applied after show; a restored dock
    // state is applied afterwards and so overrides them.
    m_Page->ApplyPendingSizes();
    if (restore)
    {
      QSettings settings;
      settings.beginGroup(LayoutGroup);
      m_MainWindow->restoreState(settings.value("state").toByteArray());
      m_Advisor->RestoreState(settings);
      m_Advisor->PostWindowRestore();
    }
    m_Advisor->PostWindowOpen();
  }

  void WorkbenchWindow::Restore(const IPerspectiveDescriptor::Pointer& fallback)
  {
    QSettings settings;
    settings.beginGroup(LayoutGroup);
    // A saved perspective id takes precedence over the one asked for in Open; a missing or unknown
    // id falls back.
    auto perspective = m_Workbench->GetPerspectiveRegistry()->FindPerspectiveWithId(settings.value("perspective").toString());
    if (!perspective)
      perspective = fallback;
    m_Page->BuildPerspective(perspective);
    // Without a saved view list, as on a first run, the perspective layout stays as built.
    if (!settings.contains("views"))
      return;
    const QStringList saved = settings.value("views").toStringList();
    for (const auto& view : m_Page->GetViews())
    {
      const QString id = view->GetSite()->GetId();
      auto* dock = m_MainWindow->findChild<QDockWidget*>(id);
      // A dock is found by an object name equal to the view id; only closable ones are hidden.
      // Example: saved A, C with A, B open hides B if closable, then the loop below shows C.
      if (!saved.contains(id) && dock && (dock->features() & QDockWidget::DockWidgetClosable))
        m_Page->HideView(view);
    }
    for (const QString& id : saved)
      if (!m_Page->FindView(id))
        m_Page->ShowView(id);
    // Only geometry is restored here; the dock state follows in Open after the window is shown.
    m_MainWindow->restoreGeometry(settings.value("geometry").toByteArray());
  }

  void WorkbenchWindow::Dispose(bool saveLayout)
  {
    // Without a main window there is nothing to save or close.
    if (!m_MainWindow)
      return;
    if (saveLayout && m_Page)
    {
      QSettings settings;
      // Clearing the group first keeps keys from an earlier save from lingering.
      settings.remove(LayoutGroup);
      settings.beginGroup(LayoutGroup);
      settings.setValue("perspective", m_Page->GetPerspective() ? m_Page->GetPerspective()->GetId() : QString());
      QStringList views;
      for (const auto& view : m_Page->GetViews())
        views.push_back(view->GetSite()->GetId());
      settings.setValue("views", views);
      settings.setValue("state", m_MainWindow->saveState());
      settings.setValue("geometry", m_MainWindow->saveGeometry());
      if (m_Advisor)
        m_Advisor->SaveState(settings);
    }
    // Disconnecting before CloseAll keeps focus changes while parts close from reaching the page.
    QObject::disconnect(m_FocusConnection);
    if (m_Page)
      m_Page->CloseAll();
    if (m_Advisor)
      m_Advisor->PostWindowClose();
    m_Advisor.reset();
    m_Page.reset();
    // Deleting the main window also deletes its child widgets, including the editor tab widget.
    delete m_MainWindow;
  }
}
