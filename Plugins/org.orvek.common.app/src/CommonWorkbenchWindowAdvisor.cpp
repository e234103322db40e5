/*
 * Configures the main workbench window for products that derive from this advisor. Setup, called
 * once the most derived advisor exists, sets the base advisor's menu and toolbar options and fills
 * the exclude lists from the two virtual hooks. PostWindowCreate then applies the light style
 * sheet, lets the base build the window, and edits its menu bar. The framework's Edit and Help
 * menus go, the optional View menu and orientation marker come according to the two protected
 * flags, and a new Help menu is added. The marker's part listener is registered with the window's
 * part service and removed by RemovePartListener, both on a rebuild and in the destructor.
 */
#include "CommonWorkbenchWindowAdvisor.h"

#include "AboutDialog.h"
#include "ViewPlacerAction.h"
#include "internal/StdMultiWidgetPartListener.h"

#include <berryIQtStyleManager.h>
#include <berryIViewRegistry.h>
#include <berryIWorkbench.h>
#include <berryPlatform.h>
#include <berryQtShowViewAction.h>
#include <ctkPlugin.h>
#include <ctkPluginContext.h>
#include <ctkPluginFramework.h>
#include <mitkBaseRenderer.h>
#include <mitkIPreferences.h>

#include <vtkAnnotatedCubeActor.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

CommonWorkbenchWindowAdvisor::CommonWorkbenchWindowAdvisor(berry::WorkbenchAdvisor* workbenchAdvisor,
                                                           berry::IWorkbenchWindowConfigurer::Pointer configurer)
  : QmitkExtWorkbenchWindowAdvisor(workbenchAdvisor, configurer)
{
}

CommonWorkbenchWindowAdvisor::~CommonWorkbenchWindowAdvisor()
{
  // Unregisters the marker's listener from the part service before the listener object is
  // destroyed with this advisor.
  RemovePartListener();
}

// Not done in the constructor, because calls to the virtual PerspectivesToExclude and
// ViewsToExclude made there would run this class's versions, not a derived product's.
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

// No perspective is hidden unless a derived advisor overrides this.
QList<QString> CommonWorkbenchWindowAdvisor::PerspectivesToExclude()
{
  return {};
}

QList<QString> CommonWorkbenchWindowAdvisor::ViewsToExclude()
{
  // A derived advisor that overrides this replaces the whole list unless it adds to the result of
  // this version.
  return {"org.blueberry.views.helpcontents", "org.blueberry.views.helpindex",
          "org.blueberry.views.helpsearch",   "org.blueberry.views.logview",
          "org.mitk.views.datamanager",       "org.mitk.views.modules"};
}

void CommonWorkbenchWindowAdvisor::PostWindowCreate()
{
  // The style and the preference are set before the base builds the window.
  ApplyStyle();
  TouchDataManagerPreference();
  QmitkExtWorkbenchWindowAdvisor::PostWindowCreate();

  QMainWindow* window = GetMainWindow();
  // Without a main window nothing below runs, including the orientation marker.
  if (!window)
    return;
  // Pruning must come before AddHelpMenu: it drops every menu titled &Help, so if it ran later it
  // would remove this advisor's own Help menu too.
  PruneMenuBar(window);
  if (m_ShowViewMenu)
    AddViewMenu(window);
  if (m_ShowOrientationMarker)
    BuildOrientationMarker();
  AddHelpMenu(window);
}

void CommonWorkbenchWindowAdvisor::ApplyStyle()
{
  // The workbench's services live in the context of its plug-in where it is one; this framework
  // keeps the workbench in a library that registers them in the plug-in framework's own context.
  ctkPlugin* plugin = berry::Platform::GetPlugin("org.blueberry.ui.qt");
  // A missing plug-in or plug-in context falls back to the framework's context; with no context at
  // all, the style is left unchanged.
  ctkPluginContext* context = plugin ? plugin->getPluginContext() : nullptr;
  if (!context)
    if (ctkPluginFramework* framework = ctkPluginFramework::instance())
      context = framework->getPluginContext();
  if (!context)
    return;
  const ctkServiceReference reference = context->getServiceReference<berry::IQtStyleManager>();
  // If no style manager is registered, the default style stays.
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
  // A copy of the action list, so removing actions while looping does not disturb the iteration.
  const QList<QAction*> actions = menuBar->actions();
  for (QAction* action : actions)
  {
    const QString text = action->text();
    QMenu* menu = action->menu();
    // Matched on the exact texts, mnemonic ampersands included; the Window menu is matched without
    // one.
    if (text == "&Edit" || text == "&Help")
    {
      // The menu's entries are cleared before its action leaves the bar.
      if (menu)
        menu->clear();
      menuBar->removeAction(action);
    }
    else if (text == "Window" && menu)
    {
      // Only the Open Perspective entry is removed; the rest of the Window menu stays.
      for (QAction* entry : menu->actions())
        if (entry->text() == "&Open Perspective")
          menu->removeAction(entry);
    }
  }
}

void CommonWorkbenchWindowAdvisor::AddViewMenu(QMainWindow* window)
{
  QMenu* viewMenu = window->menuBar()->addMenu("&View");
  // Walks the enum from Left (0) to Posterior (5), one action per value, which relies on the
  // values being contiguous.
  for (int position = ViewPlacerAction::Left; position <= ViewPlacerAction::Posterior; ++position)
  {
    // Parentless: they live until the program ends.
    viewMenu->addAction(new ViewPlacerAction(static_cast<ViewPlacerAction::ViewPosition>(position), nullptr));
  }
}

namespace
{
  // Grey cube with anatomical face letters; faces red along x, green along y, blue along z.
  vtkSmartPointer<vtkAnnotatedCubeActor> MakeAnnotatedCube()
  {
    auto cube = vtkSmartPointer<vtkAnnotatedCubeActor>::New();
    // The letters follow the patient frame: +x is left, +y posterior and +z superior, and each
    // opposite face shows the opposite side.
    cube->SetXPlusFaceText("L");
    cube->SetXMinusFaceText("R");
    cube->SetYPlusFaceText("P");
    cube->SetYMinusFaceText("A");
    cube->SetZPlusFaceText("S");
    cube->SetZMinusFaceText("I");
    cube->GetCubeProperty()->SetColor(0.7, 0.7, 0.7);
    vtkProperty* edges = cube->GetTextEdgesProperty();
    // The letter outlines take ambient light only, so their colour looks the same from every
    // angle.
    edges->SetLineWidth(1.0);
    edges->SetDiffuse(0.0);
    edges->SetAmbient(1.0);
    edges->SetColor(0.18, 0.28, 0.23);
    const struct
    {
      vtkProperty* face;
      double r, g, b;
    } faces[] = {
      {cube->GetXPlusFaceProperty(), 1, 0, 0}, {cube->GetXMinusFaceProperty(), 1, 0, 0},
      {cube->GetYPlusFaceProperty(), 0, 1, 0}, {cube->GetYMinusFaceProperty(), 0, 1, 0},
      {cube->GetZPlusFaceProperty(), 0, 0, 1}, {cube->GetZMinusFaceProperty(), 0, 0, 1},
    };
    // Flat shading keeps each face a single even colour.
    for (const auto& f : faces)
    {
      f.face->SetColor(f.r, f.g, f.b);
      f.face->SetInterpolationToFlat();
    }
    return cube;
  }
}

void CommonWorkbenchWindowAdvisor::BuildOrientationMarker()
{
  // A new cube is made on each call; the previous cube is released when its last reference goes.
  m_CubeActor = MakeAnnotatedCube();

  // Drop the previous marker's listener before its widget goes.
  RemovePartListener();
  m_MarkerWidget = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
  m_MarkerWidget->SetOrientationMarker(m_CubeActor);
  m_MarkerWidget->SetOutlineColor(0.93, 0.57, 0.13);
  // The 3D window is looked up by its renderer name; this is null until the editor has created it.
  vtkRenderWindow* window = mitk::BaseRenderer::GetRenderWindowByName("stdmulti.widget3");
  m_MarkerInteractor = window ? window->GetInteractor() : nullptr;
  // Without an interactor the widget stays unattached and disabled, but the listener below is
  // still created.
  if (m_MarkerInteractor)
  {
    m_MarkerWidget->SetInteractor(m_MarkerInteractor);
    m_MarkerWidget->SetEnabled(1);
  }

  m_PartListener = std::make_unique<StdMultiWidgetPartListener>(m_MarkerWidget);
  berry::IWorkbenchWindow::Pointer workbenchWindow = GetWindowConfigurer()->GetWindow();
  m_PartService = workbenchWindow ? workbenchWindow->GetPartService() : nullptr;
  // The listener is registered only when the window and its part service exist. Otherwise
  // m_PartService stays null, and RemovePartListener just destroys the listener.
  if (m_PartService)
    m_PartService->AddPartListener(m_PartListener.get());
}

vtkOrientationMarkerWidget* CommonWorkbenchWindowAdvisor::GetOrientationMarkerWidget() const
{
  // Null until BuildOrientationMarker has run.
  return m_MarkerWidget;
}

void CommonWorkbenchWindowAdvisor::RemovePartListener()
{
  // Repeated calls do nothing further, because both members are cleared after the first.
  if (m_PartService && m_PartListener)
    m_PartService->RemovePartListener(m_PartListener.get());
  m_PartService = nullptr;
  m_PartListener.reset();
}

void CommonWorkbenchWindowAdvisor::AddHelpMenu(QMainWindow* window)
{
  // Added after PruneMenuBar, so within PostWindowCreate this is the only Help menu left on the
  // bar.
  m_HelpMenu = window->menuBar()->addMenu("&Help");
  berry::IWorkbenchWindow::Pointer workbenchWindow = GetWindowConfigurer()->GetWindow();
  berry::IWorkbench* workbench = workbenchWindow ? workbenchWindow->GetWorkbench() : nullptr;
  if (workbench && workbench->GetViewRegistry())
  {
    // Looks for the help index view; if it is not registered, the menu holds only About.
    for (const berry::IViewDescriptor::Pointer& descriptor : workbench->GetViewRegistry()->GetViews())
    {
      if (descriptor->GetId() == "org.blueberry.views.helpindex")
      {
        auto* showHelpIndex = new berry::QtShowViewAction(workbenchWindow, descriptor);
        // Parented to the menu so that it is deleted along with it.
        showHelpIndex->setParent(m_HelpMenu);
        m_HelpMenu->addAction(showHelpIndex);
        break;
      }
    }
  }
  QAction* about = m_HelpMenu->addAction("&About");
  // window is the connection's context, so the connection ends when the window is destroyed. Each
  // trigger builds a fresh modal dialog on the stack and blocks in exec() until it closes.
  connect(about, &QAction::triggered, window, [window]() {
    AboutDialog dialog(window);
    dialog.exec();
  });
}
