/*
 * Gives the default bodies of the Qt part base classes, the plug-in activator and the workbench
 * and window advisor hooks. QtViewPart and QtEditorPart hand CreatePartControl on to
 * CreateQtPartControl and take their name from their site's id. The advisor hooks do nothing, and
 * each hook that returns a bool returns true. QtShowViewAction keeps only a weak link to its
 * window and a view id, and when triggered asks the window's active page to show that view.
 */
#include "berryAbstractUICTKPlugin.h"
#include "berryActionBarAdvisor.h"
#include "berryIEditorPart.h"
#include "berryIPageLayout.h"
#include "berryIViewPart.h"
#include "berryIWorkbenchPage.h"
#include "berryQtShowViewAction.h"
#include "berryWorkbenchAdvisor.h"
#include "berryWorkbenchWindowAdvisor.h"

#include <QWidget>

namespace berry
{
  // The workbench window gives its editor tab widget this object name.
  const QString IPageLayout::ID_EDITOR_AREA = "org.blueberry.ui.editors";

  QtViewPart::QtViewPart() = default;
  QtViewPart::~QtViewPart() = default;

  void QtViewPart::CreatePartControl(QWidget* parent)
  {
    CreateQtPartControl(parent);
  }

  // A part with no site yet has an empty name rather than an id.
  QString QtViewPart::GetPartName() const
  {
    return m_Site ? m_Site->GetId() : QString();
  }

  QtEditorPart::QtEditorPart() = default;
  QtEditorPart::~QtEditorPart() = default;

  void QtEditorPart::CreatePartControl(QWidget* parent)
  {
    CreateQtPartControl(parent);
  }

  QString QtEditorPart::GetPartName() const
  {
    return m_Site ? m_Site->GetId() : QString();
  }

  void AbstractUICTKPlugin::start(ctkPluginContext* context)
  {
    // The context is held only between start and stop; after stop it is null.
    m_Context = context;
  }

  void AbstractUICTKPlugin::stop(ctkPluginContext*)
  {
    m_Context = nullptr;
  }

  void ActionBarAdvisor::FillMenuBar(IMenuManager*) {}

  WorkbenchWindowAdvisor::WorkbenchWindowAdvisor(const IWorkbenchWindowConfigurer::Pointer& configurer)
    : m_Configurer(configurer)
  {
  }

  WorkbenchWindowAdvisor::~WorkbenchWindowAdvisor() = default;
  // Every default hook below does nothing; those returning bool report true, so nothing is refused
  // or fails unless a subclass says otherwise.
  void WorkbenchWindowAdvisor::PreWindowOpen() {}
  void WorkbenchWindowAdvisor::PostWindowCreate() {}
  void WorkbenchWindowAdvisor::PostWindowOpen() {}
  void WorkbenchWindowAdvisor::OpenIntro() {}
  bool WorkbenchWindowAdvisor::PreWindowShellClose() { return true; }
  void WorkbenchWindowAdvisor::PostWindowClose() {}
  void WorkbenchWindowAdvisor::PostWindowRestore() {}
  bool WorkbenchWindowAdvisor::SaveState(QSettings&) { return true; }
  bool WorkbenchWindowAdvisor::RestoreState(QSettings&) { return true; }

  WorkbenchAdvisor::WorkbenchAdvisor() = default;
  WorkbenchAdvisor::~WorkbenchAdvisor() = default;

  void WorkbenchAdvisor::Initialize(IWorkbenchConfigurer::Pointer configurer)
  {
    m_Configurer = std::move(configurer);
  }

  void WorkbenchAdvisor::PreStartup() {}
  void WorkbenchAdvisor::PostStartup() {}
  bool WorkbenchAdvisor::PreShutdown() { return true; }
  void WorkbenchAdvisor::PostShutdown() {}
  // A null input makes the window open its default editor on the default data storage.
  IEditorInput::Pointer WorkbenchAdvisor::GetDefaultPageInput() { return nullptr; }
  QString WorkbenchAdvisor::GetMainPreferencePageId() { return QString(); }
  bool WorkbenchAdvisor::SaveState(QSettings&) { return true; }
  bool WorkbenchAdvisor::RestoreState(QSettings&) { return true; }

  void QtWorkbenchAdvisor::Initialize(IWorkbenchConfigurer::Pointer configurer)
  {
    // Only forwards to the base, which stores the configurer.
    WorkbenchAdvisor::Initialize(std::move(configurer));
  }

  // Only the view id is kept, not the descriptor; the label serves as both text and tooltip, and
  // the window is held weakly so the action does not keep it alive.
  QtShowViewAction::QtShowViewAction(IWorkbenchWindow::Pointer window, IViewDescriptor::Pointer descriptor)
    : QAction(nullptr), m_Window(window), m_ViewId(descriptor->GetId())
  {
    setText(descriptor->GetLabel());
    setIcon(descriptor->GetImageDescriptor());
    setToolTip(descriptor->GetLabel());
    connect(this, &QAction::triggered, this, [this]() { Run(); });
  }

  void QtShowViewAction::Run()
  {
    // If the window is gone or has no active page, triggering does nothing.
    if (auto window = m_Window.lock())
      if (auto page = window->GetActivePage())
        page->ShowView(m_ViewId);
  }
}
