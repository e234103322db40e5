/*
 * Adapts the common window advisor for the product. It turns on the view menu and hides three more
 * views from view lists. After the window is built, it adds the updater menu, maximises the window
 * and brings the fiber view to the front.
 */
#include "ZunorWorkbenchWindowAdvisor.h"

#include "UpdaterMenu.h"

#include <berryIWorkbenchPage.h>

#include <QMainWindow>
#include <QMenuBar>

ZunorWorkbenchWindowAdvisor::ZunorWorkbenchWindowAdvisor(berry::WorkbenchAdvisor* workbenchAdvisor,
                                                         berry::IWorkbenchWindowConfigurer::Pointer configurer)
  : CommonWorkbenchWindowAdvisor(workbenchAdvisor, configurer)
{
  // Turns on the View menu that holds the view placers.
  m_ShowViewMenu = true;
}

ZunorWorkbenchWindowAdvisor::~ZunorWorkbenchWindowAdvisor() = default;

QList<QString> ZunorWorkbenchWindowAdvisor::ViewsToExclude()
{
  // The base list comes first, and the three product ids are appended in order.
  QList<QString> views = CommonWorkbenchWindowAdvisor::ViewsToExclude();
  views << "org.orvek.views.rizizorudoverurid"
        << "org.mitk.views.deformableclippingplane"
        << "org.mitk.views.moviemaker";
  return views;
}

void ZunorWorkbenchWindowAdvisor::PostWindowCreate()
{
  // The base runs first so that the menu bar and its menus already exist.
  CommonWorkbenchWindowAdvisor::PostWindowCreate();
  QMainWindow* window = GetMainWindow();
  if (!window)
    return;
  QMenuBar* menuBar = window->menuBar();
  // Added last, so the updater entry ends up rightmost; it stays hidden until a newer version is
  // found.
  menuBar->addMenu(new UpdaterMenu(menuBar));
  window->showMaximized();
  berry::IWorkbenchWindow::Pointer workbenchWindow = GetWindowConfigurer()->GetWindow();
  // Activates the fiber view when a window and an active page both exist.
  if (berry::IWorkbenchPage::Pointer page = workbenchWindow ? workbenchWindow->GetActivePage() : nullptr)
    page->ShowView("org.orvek.views.rizizorudoverurid");
}
