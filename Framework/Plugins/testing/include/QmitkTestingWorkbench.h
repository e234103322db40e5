#pragma once
// A workbench to test views in, and the same handles on the running program's workbench for
// scripted program runs. Modal windows are answered with QmitkTestingModalScript.h.

#include <QmitkTestingModalScript.h>

#include <berryIWorkbenchWindow.h>
#include <berryWorkbenchWindowAdvisor.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QMainWindow;
class QMenu;
class QmitkDataManagerView;
class QmitkStdMultiWidgetEditor;

namespace berry
{
  class WorkbenchAdvisor;
}

namespace QmitkTesting
{
  // The page of a workbench window that shows the data manager ("org.mitk.views.datamanager")
  // and the standard display ("org.mitk.editors.stdmultiwidget", the four render windows).
  class WorkbenchPage
  {
  public:
    // The page of the window; of the running workbench's active window when null.
    explicit WorkbenchPage(berry::IWorkbenchWindow::Pointer window = nullptr);

    berry::IWorkbenchWindow::Pointer GetWindow() const { return m_Window; }
    berry::IWorkbenchPage::Pointer GetPage() const;
    QMainWindow* GetMainWindow() const;
    // The workbench's data storage.
    mitk::DataStorage::Pointer GetDataStorage() const;

    // Opened (and brought to the front) when not open; null when it cannot be.
    QmitkDataManagerView* GetDataManager() const;
    // The standard display of the page, opened when there is none; null when it cannot be.
    QmitkStdMultiWidgetEditor* GetEditor() const;
    // Opens the view when it is not open; null when no view of that id can be created.
    berry::IViewPart::Pointer ShowView(const QString& id) const;
    template <class View>
    View* ShowView(const QString& id) const
    {
      return dynamic_cast<View*>(ShowView(id).get());
    }

    // Selects exactly these nodes in the data manager, in this order, and builds the context
    // menu a right click shows for them.
    std::unique_ptr<QMenu> ContextMenu(const QList<mitk::DataNode::Pointer>& nodes) const;
    // Selects the nodes and runs the context menu entry of that text as a user does (see the
    // free function). False, with nothing run, when the menu does not offer it enabled.
    bool RunContextMenuEntry(const QList<mitk::DataNode::Pointer>& nodes, const QString& text) const;

  private:
    berry::IWorkbenchWindow::Pointer m_Window;
  };

  // Makes the advisor of the workbench's window, e.g. one that adds menus (File > Open).
  using WindowAdvisorFactory = std::function<berry::WorkbenchWindowAdvisor*(
    berry::WorkbenchAdvisor*, berry::IWorkbenchWindowConfigurer::Pointer)>;

  // Runs a workbench in this process (StartPlugins first): each call starts from an empty data
  // storage, opens one window whose page shows the data manager left of the standard display
  // and the given views right of it, calls the body once the window is up, and closes the
  // workbench. The window's advisor is the factory's, or the plain one without menus. The
  // standard display needs OpenGL: run under a display (xvfb-run), not on the offscreen
  // platform. Returns the workbench's code (berry::PlatformUI::RETURN_OK).
  int RunWorkbench(const std::function<void(WorkbenchPage&)>& body, const QStringList& views = {},
                   const WindowAdvisorFactory& windowAdvisor = {});

  // Installs every plug-in of the program's plug-in folder and starts the eager ones, once per
  // process (they are stopped when the application object is destroyed): their node
  // descriptors, views, editors and context menu entries are then known, and a plug-in starts
  // when one of its classes is first created. Also for tests without a workbench (a data
  // manager view of its own on the offscreen platform).
  void StartPlugins();
  // Errors the plug-in framework met while installing and starting the plug-ins.
  QStringList PluginErrors();

  // Renders every render window now and lets the event loop run for that long, so that what
  // the windows show can be read.
  void RenderAllAndSettle(int milliseconds = 300);

  // Clicks the action where a user finds it in the window: in a menu of the menu bar (the menu
  // title, the sub-menus on the way, then the entry) or else on a tool bar, with mouse events
  // delivered through the window system. What the action opens runs inside the click (answer
  // modal windows with a ModalScript made beforehand). False, with nothing clicked, when the
  // action is in neither place, hidden or disabled.
  bool ClickAction(QMainWindow* window, QAction* action);

  // The data manager's context menu for exactly these nodes, selected in this order, as a right
  // click shows it (null without a data manager).
  std::unique_ptr<QMenu> ContextMenu(QmitkDataManagerView* manager, const QList<mitk::DataNode::Pointer>& nodes);
  // Selects the nodes and runs the entry of that text as a user does: a right click on the row
  // of the last node opens the data manager's context menu, left clicks open the sub-menus on
  // the way and choose the entry, all delivered through the window system; the entry has run
  // when this returns. False, with nothing run and the menu closed, when the menu does not
  // offer the entry enabled. Shows the data manager's window when it is hidden.
  bool RunContextMenuEntry(QmitkDataManagerView* manager, const QList<mitk::DataNode::Pointer>& nodes,
                           const QString& text);
}
