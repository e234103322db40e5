/*
 * Implements the test workbench helpers. StartPlugins sets up the plug-in framework once per
 * process and registers the test perspective. RunWorkbench puts its view ids into a static list
 * that the perspective reads, resets the storage, and runs a workbench whose advisor calls the
 * body in PostStartup and then closes it. Menu automation finds the action path to an entry with
 * PathTo, checks it with Usable, and clicks through it with mouse events delivered to the
 * top-level window. WorkbenchPage wraps one window and opens views or the editor on demand.
 */
#include "QmitkTestingWorkbench.h"
#include "QmitkTestingPerspective.h"

#include <QmitkDataManagerView.h>
#include <QmitkDataStorageTreeModel.h>
#include <QmitkStdMultiWidgetEditor.h>
#include <berryExtensionType.h>
#include <berryIPerspectiveFactory.h>
#include <berryIWorkbench.h>
#include <berryPlatform.h>
#include <berryPlatformUI.h>
#include <berryQtWorkbenchAdvisor.h>
#include <berryWorkbenchWindowAdvisor.h>
#include <ctkPluginFramework.h>
#include <mitkIDataStorageService.h>
#include <mitkRenderingManager.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTest>
#include <QTreeView>

namespace QmitkTesting
{
  namespace
  {
    // Used both by the XML contribution and by GetInitialWindowPerspectiveId, so the two must
    // agree.
    const char* const PerspectiveId = "org.mitk.testing.workbenchpage";

    // Set by RunWorkbench before the workbench starts and read by CreateInitialLayout while the
    // page is laid out.
    QStringList& ViewsRightOfTheEditor()
    {
      static QStringList views;
      return views;
    }

    // One framework per process: null until StartPlugins, and reset by the post routine.
    std::unique_ptr<ctkPluginFramework>& Framework()
    {
      static std::unique_ptr<ctkPluginFramework> framework;
      return framework;
    }

    // The actions a user clicks to reach the first entry (not a sub-menu) that matches: the
    // sub-menus on the way, then the entry itself; empty when the menu has none.
    QList<QAction*> PathTo(const QMenu* menu, const std::function<bool(const QAction*)>& matches)
    {
      // Depth-first in menu order, and the first matching leaf wins. For [A, Sub[B]] with B
      // matching, the result is [Sub, B]. A sub-menu action is never itself matched.
      for (QAction* action : menu->actions())
      {
        if (!action->menu() && matches(action))
          return {action};
        if (action->menu())
          if (QList<QAction*> inner = PathTo(action->menu(), matches); !inner.isEmpty())
          {
            inner.prepend(action);
            return inner;
          }
      }
      return {};
    }

    bool Usable(const QList<QAction*>& path)
    {
      // An empty path is unusable, and every action on the way has to be enabled and visible.
      bool usable = !path.isEmpty();
      for (QAction* action : path)
        usable = usable && action->isEnabled() && action->isVisible();
      return usable;
    }

    // A click as the window system delivers it, so that pop-up menus see it as a user's click.
    void Click(QWidget* widget, Qt::MouseButton button, const QPoint& at)
    {
      QWidget* top = widget->window();
      // The click is sent to the top-level window's handle at the mapped position, so it passes
      // through the window-system path that pop-ups react to.
      QTest::mouseClick(top->windowHandle(), button, Qt::NoModifier, widget->mapTo(top, at));
    }

    QMenu* OpenPopupMenu()
    {
      return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    void CloseMenus()
    {
      // Loops because closing one popup can leave its parent menu as the active popup.
      while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
      QApplication::processEvents();
    }

    // Clicks the actions of the path in turn, from an open menu; false when a menu on the way
    // does not show.
    bool ClickThrough(QMenu* menu, const QList<QAction*>& path)
    {
      for (QAction* action : path)
      {
        // Waits up to 5 s for each menu to show. The caller's click opens the first menu, and each
        // sub-menu click opens the next.
        if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
        {
          CloseMenus();
          return false;
        }
        // Read before the click because clicking a leaf closes the menus; for a leaf, next is null
        // and the loop ends.
        QMenu* next = action->menu();
        Click(menu, Qt::LeftButton, menu->actionGeometry(action).center());
        menu = next;
      }
      return true;
    }

    class WorkbenchAdvisor : public berry::QtWorkbenchAdvisor
    {
    public:
      WorkbenchAdvisor(const std::function<void(WorkbenchPage&)>& body, const WindowAdvisorFactory& windowAdvisor)
        : m_Body(body), m_WindowAdvisor(windowAdvisor)
      {
      }

      void Initialize(berry::IWorkbenchConfigurer::Pointer configurer) override
      {
        berry::QtWorkbenchAdvisor::Initialize(configurer);
        // Nothing is saved or restored, so each run starts from the test perspective's layout.
        configurer->SetSaveAndRestore(false);
      }
      berry::WorkbenchWindowAdvisor* CreateWorkbenchWindowAdvisor(berry::IWorkbenchWindowConfigurer::Pointer configurer) override
      {
        configurer->SetTitle("Workbench test");
        if (m_WindowAdvisor)
          return m_WindowAdvisor(this, configurer);
        return new berry::WorkbenchWindowAdvisor(configurer);
      }
      QString GetInitialWindowPerspectiveId() override { return PerspectiveId; }
      void PostStartup() override
      {
        // Runs once the window is up. Closing the workbench afterwards lets CreateAndRunWorkbench
        // return.
        berry::IWorkbench* workbench = berry::PlatformUI::GetWorkbench();
        WorkbenchPage page(workbench->GetActiveWorkbenchWindow());
        if (m_Body)
          m_Body(page);
        workbench->Close();
      }

    private:
      std::function<void(WorkbenchPage&)> m_Body;
      WindowAdvisorFactory m_WindowAdvisor;
    };
  }

  void WorkbenchPagePerspective::CreateInitialLayout(berry::IPageLayout::Pointer layout)
  {
    const QString editorArea = layout->GetEditorArea();
    // The data manager takes a quarter of the width, left of the editor area.
    layout->AddView(QmitkDataManagerView::VIEW_ID, berry::IPageLayout::LEFT, 0.25f, editorArea);
    for (const QString& id : ViewsRightOfTheEditor())
      layout->AddView(id, berry::IPageLayout::RIGHT, 0.7f, editorArea);
  }

  void StartPlugins()
  {
    // Later calls return at once, so the plug-ins are installed only once.
    if (Framework())
      return;
    Framework() = std::make_unique<ctkPluginFramework>();
    // Stopped with the application object, while what the plug-ins hold still exists.
    qAddPostRoutine([] { Framework().reset(); });
    Framework()->installPlugins(QMITK_TESTING_PLUGIN_DIR);
    Framework()->startEagerPlugins();
    // Registers the class name that the class attribute of the XML below refers to.
    berry::registerExtensionType<WorkbenchPagePerspective>("QmitkTestingWorkbenchPagePerspective");
    const QByteArray xml = QString(R"(<?xml version="1.0" encoding="UTF-8"?>
<plugin>
  <extension point="org.blueberry.ui.perspectives">
    <perspective id="%1" name="Workbench test" class="QmitkTestingWorkbenchPagePerspective"/>
  </extension>
</plugin>)").arg(PerspectiveId).toUtf8();
    QString error;
    // A refused contribution is reported through ModalFailure with the registry's error text.
    if (!berry::Platform::GetExtensionRegistry()->AddContribution(xml, "org.mitk.testing", &error))
      ModalFailure("the test perspective was refused: " + error.toStdString());
  }

  QStringList PluginErrors()
  {
    return Framework() ? Framework()->getErrors() : QStringList();
  }

  std::unique_ptr<QMenu> ContextMenu(QmitkDataManagerView* manager, const QList<mitk::DataNode::Pointer>& nodes)
  {
    if (!manager)
      return nullptr;
    // Builds the menu for the selection without showing it, and the caller owns the result.
    manager->SetSelectedNodes(nodes);
    return std::unique_ptr<QMenu>(manager->CreateContextMenu());
  }

  bool RunContextMenuEntry(QmitkDataManagerView* manager, const QList<mitk::DataNode::Pointer>& nodes,
                           const QString& text)
  {
    if (!manager || !manager->GetTreeView() || nodes.isEmpty())
      return false;
    manager->SetSelectedNodes(nodes);
    QTreeView* tree = manager->GetTreeView();
    QWidget* top = tree->window();
    // A hidden window is shown and must be exposed before clicks can reach it.
    if (!top->isVisible())
      top->show();
    if (!QTest::qWaitForWindowExposed(top))
      return false;
    // The row of the last node is the one right-clicked; a node missing from the model gives an
    // invalid index and false.
    const QModelIndex row = manager->GetModel()->GetIndex(nodes.back());
    if (!row.isValid())
      return false;
    // Scrolled into view so that visualRect lies inside the viewport.
    tree->scrollTo(row);

    // A right click on a selected row keeps the selection and opens the menu.
    CloseMenus();
    Click(tree->viewport(), Qt::RightButton, tree->visualRect(row).center());
    QMenu* menu = OpenPopupMenu();
    if (!menu)
      return false;
    // Matches the entry text exactly; the first such leaf in menu order is taken.
    const QList<QAction*> path = PathTo(menu, [&text](const QAction* action) { return action->text() == text; });
    if (!Usable(path))
    {
      CloseMenus();
      return false;
    }
    if (!ClickThrough(menu, path))
      return false;
    // The menus close with the click; the entry runs from the event loop.
    QApplication::processEvents();
    return true;
  }

  void RenderAllAndSettle(int milliseconds)
  {
    // Renders once, then spins the event loop in slices of at most 20 ms until the time is up.
    mitk::RenderingManager::GetInstance()->ForceImmediateUpdateAll();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  bool ClickAction(QMainWindow* window, QAction* action)
  {
    if (!window || !action)
      return false;
    if (!QTest::qWaitForWindowExposed(window))
      return false;
    CloseMenus();
    if (QMenuBar* bar = window->menuBar())
      for (QAction* title : bar->actions())
      {
        if (!title->menu())
          continue;
        // The first title whose menu holds the action decides the result; if its path is unusable,
        // tool bars are not tried.
        const QList<QAction*> path = PathTo(title->menu(), [action](const QAction* a) { return a == action; });
        if (path.isEmpty())
          continue;
        if (!Usable(path) || !title->isEnabled() || !title->isVisible())
          return false;
        // Clicking the title opens its menu, and the path is then clicked from there.
        Click(bar, Qt::LeftButton, bar->actionGeometry(title).center());
        return ClickThrough(title->menu(), path);
      }
    for (QToolBar* toolBar : window->findChildren<QToolBar*>())
    {
      // Only a visible button on a visible tool bar counts, and the first one found is clicked.
      QWidget* button = toolBar->isVisible() ? toolBar->widgetForAction(action) : nullptr;
      if (!button || !button->isVisible())
        continue;
      if (!action->isEnabled())
        return false;
      Click(button, Qt::LeftButton, button->rect().center());
      return true;
    }
    return false;
  }

  WorkbenchPage::WorkbenchPage(berry::IWorkbenchWindow::Pointer window) : m_Window(std::move(window))
  {
    // A null window falls back to the active window only while a workbench runs; otherwise it
    // stays null and every getter returns null.
    if (!m_Window && berry::PlatformUI::IsWorkbenchRunning())
      m_Window = berry::PlatformUI::GetWorkbench()->GetActiveWorkbenchWindow();
  }

  berry::IWorkbenchPage::Pointer WorkbenchPage::GetPage() const
  {
    return m_Window ? m_Window->GetActivePage() : nullptr;
  }

  QMainWindow* WorkbenchPage::GetMainWindow() const
  {
    auto shell = m_Window ? m_Window->GetShell() : nullptr;
    // Null when the shell's control is not a QMainWindow.
    return shell ? qobject_cast<QMainWindow*>(shell->GetControl()) : nullptr;
  }

  mitk::DataStorage::Pointer WorkbenchPage::GetDataStorage() const
  {
    // Comes from the storage service, not from the window, so it does not depend on m_Window.
    return mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
  }

  berry::IViewPart::Pointer WorkbenchPage::ShowView(const QString& id) const
  {
    auto page = GetPage();
    if (!page)
      return nullptr;
    // An existing view is returned as found; only a missing one is opened through the page.
    if (auto view = page->FindView(id))
      return view;
    return page->ShowView(id);
  }

  QmitkDataManagerView* WorkbenchPage::GetDataManager() const
  {
    return ShowView<QmitkDataManagerView>(QmitkDataManagerView::VIEW_ID);
  }

  QmitkStdMultiWidgetEditor* WorkbenchPage::GetEditor() const
  {
    auto page = GetPage();
    if (!page)
      return nullptr;
    // The first open editor of this type is reused; otherwise one is opened over the default
    // storage.
    for (const auto& editor : page->GetEditors())
      if (auto* display = dynamic_cast<QmitkStdMultiWidgetEditor*>(editor.get()))
        return display;
    auto opened = page->OpenEditor(std::make_shared<QmitkDataStorageEditorInput>(GetDataStorage()),
                                   QmitkStdMultiWidgetEditor::EDITOR_ID);
    return dynamic_cast<QmitkStdMultiWidgetEditor*>(opened.get());
  }

  std::unique_ptr<QMenu> WorkbenchPage::ContextMenu(const QList<mitk::DataNode::Pointer>& nodes) const
  {
    return QmitkTesting::ContextMenu(GetDataManager(), nodes);
  }

  bool WorkbenchPage::RunContextMenuEntry(const QList<mitk::DataNode::Pointer>& nodes, const QString& text) const
  {
    return QmitkTesting::RunContextMenuEntry(GetDataManager(), nodes, text);
  }

  int RunWorkbench(const std::function<void(WorkbenchPage&)>& body, const QStringList& views,
                   const WindowAdvisorFactory& windowAdvisor)
  {
    StartPlugins();
    // Set before the workbench is created, because the perspective reads the list while laying out
    // the page.
    ViewsRightOfTheEditor() = views;
    // Reset before and after the run, so each run starts empty and leaves no storage behind.
    mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
    WorkbenchAdvisor advisor(body, windowAdvisor);
    // Blocks until the workbench closes, which the advisor does after the body returns.
    const int result = berry::PlatformUI::CreateAndRunWorkbench(berry::PlatformUI::CreateDisplay(), &advisor);
    mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
    return result;
  }
}
