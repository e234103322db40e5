#include "CommonWorkbenchWindowAdvisor.h"

#include "AboutDialog.h"
#include "ViewPlacerAction.h"

#include <berryIQtStyleManager.h>
#include <berryIViewRegistry.h>
#include <berryIWorkbench.h>
#include <berryPlatform.h>
#include <berryQtShowViewAction.h>
#include <ctkPlugin.h>
#include <ctkPluginContext.h>
#include <mitkIPreferences.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

CommonWorkbenchWindowAdvisor::CommonWorkbenchWindowAdvisor(berry::WorkbenchAdvisor* workbenchAdvisor,
                                                           berry::IWorkbenchWindowConfigurer::Pointer configurer)
  : QmitkExtWorkbenchWindowAdvisor(workbenchAdvisor, configurer)
{
}

CommonWorkbenchWindowAdvisor::~CommonWorkbenchWindowAdvisor() = default;

void CommonWorkbenchWindowAdvisor::Setup()
{
  ShowViewMenuItem(false);
  ShowNewWindowMenuItem(false);
  ShowClosePerspectiveMenuItem(false);
  SetPerspectiveExcludeList(PerspectivesToExclude());
  SetViewExcludeList(ViewsToExclude());
  ShowViewToolbar(true);
  ShowPerspectiveToolbar(false);
  ShowVersionInfo(false);
  ShowMitkVersionInfo(false);
  ShowMemoryIndicator(true);
}

QList<QString> CommonWorkbenchWindowAdvisor::PerspectivesToExclude()
{
  return {};
}

QList<QString> CommonWorkbenchWindowAdvisor::ViewsToExclude()
{
  return {"org.blueberry.views.helpcontents", "org.blueberry.views.helpindex",
          "org.blueberry.views.helpsearch",   "org.blueberry.views.logview",
          "org.mitk.views.datamanager",       "org.mitk.views.modules"};
}

void CommonWorkbenchWindowAdvisor::PostWindowCreate()
{
  ApplyStyle();
  TouchDataManagerPreference();
  QmitkExtWorkbenchWindowAdvisor::PostWindowCreate();

  QMainWindow* window = GetMainWindow();
  if (!window)
    return;
  PruneMenuBar(window);
  if (m_ShowViewMenu)
    AddViewMenu(window);
  AddHelpMenu(window);
}

void CommonWorkbenchWindowAdvisor::ApplyStyle()
{
  ctkPlugin* plugin = berry::Platform::GetPlugin("org.blueberry.ui.qt");
  ctkPluginContext* context = plugin ? plugin->getPluginContext() : nullptr;
  if (!context)
    return;
  const ctkServiceReference reference = context->getServiceReference<berry::IQtStyleManager>();
  if (!reference)
    return;
  if (auto* styleManager = context->getService<berry::IQtStyleManager>(reference))
    styleManager->SetStyle(":/org.blueberry.ui.qt/lightstyle.qss");
}

void CommonWorkbenchWindowAdvisor::TouchDataManagerPreference()
{
  mitk::IPreferences* node =
    mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/org.mitk.views.datamanager");
  if (node->GetBool("Call global reinit if node is deleted", false))
    node->PutBool("Call global reinit if node is deleted", true);
}

void CommonWorkbenchWindowAdvisor::PruneMenuBar(QMainWindow* window)
{
  QMenuBar* menuBar = window->menuBar();
  const QList<QAction*> actions = menuBar->actions();
  for (QAction* action : actions)
  {
    const QString text = action->text();
    QMenu* menu = action->menu();
    if (text == "&Edit" || text == "&Help")
    {
      if (menu)
        menu->clear();
      menuBar->removeAction(action);
    }
    else if (text == "Window" && menu)
    {
      for (QAction* entry : menu->actions())
        if (entry->text() == "&Open Perspective")
          menu->removeAction(entry);
    }
  }
}

void CommonWorkbenchWindowAdvisor::AddViewMenu(QMainWindow* window)
{
  QMenu* viewMenu = window->menuBar()->addMenu("&View");
  for (int position = ViewPlacerAction::Left; position <= ViewPlacerAction::Posterior; ++position)
  {
    // Parentless: they live until the program ends.
    viewMenu->addAction(new ViewPlacerAction(static_cast<ViewPlacerAction::ViewPosition>(position), nullptr));
  }
}

void CommonWorkbenchWindowAdvisor::AddHelpMenu(QMainWindow* window)
{
  m_HelpMenu = window->menuBar()->addMenu("&Help");
  berry::IWorkbenchWindow::Pointer workbenchWindow = GetWindowConfigurer()->GetWindow();
  berry::IWorkbench* workbench = workbenchWindow ? workbenchWindow->GetWorkbench() : nullptr;
  if (workbench && workbench->GetViewRegistry())
  {
    for (const berry::IViewDescriptor::Pointer& descriptor : workbench->GetViewRegistry()->GetViews())
    {
      if (descriptor->GetId() == "org.blueberry.views.helpindex")
      {
        auto* showHelpIndex = new berry::QtShowViewAction(workbenchWindow, descriptor);
        showHelpIndex->setParent(m_HelpMenu);
        m_HelpMenu->addAction(showHelpIndex);
        break;
      }
    }
  }
  QAction* about = m_HelpMenu->addAction("&About");
  connect(about, &QAction::triggered, window, [window]() {
    AboutDialog dialog(window);
    dialog.exec();
  });
}
