/*
 * Runs a workbench. The process-wide instance pointer is set for the duration of Run. Run
 * registers the style manager, lets the advisor initialize and open windows, then blocks in a
 * local event loop until Close quits it. After the loop the windows are disposed, saving their
 * state when save-and-restore is on; then the advisor is told of shutdown, preferences are flushed
 * to file and the style manager is removed. Close asks the advisor and the window advisors first,
 * and any refusal cancels it. Restart is Close plus a flag that changes Run's return code.
 */
#include "berryWorkbench.h"

#include "berryPlatformUI.h"
#include "berryQtStyleManager.h"
#include "berryWorkbenchAdvisor.h"
#include "berryWorkbenchWindow.h"
#include "berryWorkbenchWindowAdvisor.h"
#include "mitkIPreferences.h"

#include <ctkPluginFramework.h>

#include <QApplication>
#include <QSettings>
#include <QtDebug>

namespace berry
{
  IWorkbenchWindowConfigurer::Pointer MakeWindowConfigurer(const std::shared_ptr<WorkbenchWindow>& window,
                                                           const IWorkbenchConfigurer::Pointer& workbenchConfigurer);

  namespace
  {
    Workbench* g_Workbench = nullptr;
    // Read as each window opens; true makes windows ignore stored layouts.
    bool g_CleanStart = false;

    class WorkbenchConfigurer : public IWorkbenchConfigurer
    {
    public:
      explicit WorkbenchConfigurer(Workbench* workbench) : m_Workbench(workbench) {}
      IWorkbench* GetWorkbench() override { return m_Workbench; }
      void SetSaveAndRestore(bool enabled) override { m_SaveAndRestore = enabled; }
      bool GetSaveAndRestore() const override { return m_SaveAndRestore; }
      void SetExitOnLastWindowClose(bool enabled) override { m_ExitOnLastWindowClose = enabled; }
      bool GetExitOnLastWindowClose() const override { return m_ExitOnLastWindowClose; }

    private:
      Workbench* m_Workbench;
      bool m_SaveAndRestore = false;
      // Save-and-restore is off unless the advisor turns it on during Initialize.
      bool m_ExitOnLastWindowClose = true;
    };
  }

  void SetWorkbenchCleanStart(bool clean)
  {
    g_CleanStart = clean;
  }

  Workbench::Workbench(WorkbenchAdvisor* advisor)
    : m_Advisor(advisor), m_Configurer(std::make_shared<WorkbenchConfigurer>(this)),
      m_ViewRegistry(std::make_unique<ViewRegistry>()), m_PerspectiveRegistry(std::make_unique<PerspectiveRegistry>()),
      m_EditorRegistry(std::make_unique<EditorRegistry>())
  {
  }

  Workbench::~Workbench()
  {
    // A normal Run has already cleared the windows, so this only disposes leftover windows,
    // without saving their state.
    for (auto& window : m_Windows)
      window->Dispose(false);
    m_Windows.clear();
    if (g_Workbench == this)
      g_Workbench = nullptr;
  }

  Workbench* Workbench::GetInstance()
  {
    return g_Workbench;
  }

  Display* Workbench::GetDisplay() const
  {
    return Display::GetDefault();
  }

  IWorkbenchWindow::Pointer Workbench::GetActiveWorkbenchWindow() const
  {
    // The first window opened counts as active.
    return m_Windows.isEmpty() ? nullptr : m_Windows.front();
  }

  QList<IWorkbenchWindow::Pointer> Workbench::GetWorkbenchWindows() const
  {
    QList<IWorkbenchWindow::Pointer> windows;
    for (const auto& window : m_Windows)
      windows.push_back(window);
    return windows;
  }

  bool Workbench::GetSaveAndRestore() const
  {
    return m_Configurer->GetSaveAndRestore();
  }

  bool Workbench::Close()
  {
    // A second Close while closing succeeds without asking the advisors again.
    if (m_Closing)
      return true;
    if (!m_Advisor->PreShutdown())
      return false;
    for (const auto& window : m_Windows)
      if (window->GetAdvisor() && !window->GetAdvisor()->PreWindowShellClose())
        return false;
    m_Closing = true;
    m_Loop.quit();
    return true;
  }

  bool Workbench::Restart()
  {
    if (!Close())
      return false;
    m_Restart = true;
    return true;
  }

  IWorkbenchPage::Pointer Workbench::ShowPerspective(const QString& perspectiveId, IWorkbenchWindow::Pointer window)
  {
    auto perspective = m_PerspectiveRegistry->FindPerspectiveWithId(perspectiveId);
    if (!window || !perspective)
      return nullptr;
    auto page = window->GetActivePage();
    if (page)
      page->SetPerspective(perspective);
    return page;
  }

  IWorkbenchWindow::Pointer Workbench::OpenWorkbenchWindow()
  {
    auto window = std::make_shared<WorkbenchWindow>(this);
    m_Windows.push_back(window);
    auto configurer = MakeWindowConfigurer(window, m_Configurer);
    WorkbenchWindowAdvisor* windowAdvisor = m_Advisor->CreateWorkbenchWindowAdvisor(configurer);
    // An advisor may return null, and a default window advisor is used then.
    if (!windowAdvisor)
      windowAdvisor = new WorkbenchWindowAdvisor(configurer);
    QSettings settings;
    // The stored layout is restored only when save-and-restore is on, no clean start was asked
    // for, and a perspective was saved before.
    const bool restore = GetSaveAndRestore() && !g_CleanStart && settings.contains("Workbench/perspective");
    window->Open(windowAdvisor, configurer, m_Advisor->GetInitialWindowPerspectiveId(), restore);
    return window;
  }

  int Workbench::Run()
  {
    g_Workbench = this;
    QtStyleManager::Register();
    m_Advisor->Initialize(m_Configurer);
    m_Advisor->PreStartup();
    if (!m_Advisor->OpenWindows())
    {
      QtStyleManager::Unregister();
      return PlatformUI::RETURN_UNSTARTABLE;
    }
    m_Advisor->PostStartup();
    // A Close made during startup, for example from PostStartup, skips the event loop entirely.
    if (!m_Closing)
    {
      m_Running = true;
      m_Loop.exec();
      m_Running = false;
    }
    for (auto& window : m_Windows)
      window->Dispose(GetSaveAndRestore());
    m_Windows.clear();
    m_Advisor->PostShutdown();
    // Flushed after PostShutdown, so preferences written during shutdown reach the file.
    mitk::CoreServices::GetPreferencesService()->Flush();
    QtStyleManager::Unregister();
    g_Workbench = nullptr;
    return m_Restart ? PlatformUI::RETURN_RESTART : PlatformUI::RETURN_OK;
  }

  bool WorkbenchAdvisor::OpenWindows()
  {
    Workbench* workbench = Workbench::GetInstance();
    return workbench && workbench->OpenWorkbenchWindow();
  }

  Display* Display::GetDefault()
  {
    static Display display;
    // One display object for the process, but reported only while a QApplication exists.
    return qApp ? &display : nullptr;
  }

  Display* PlatformUI::CreateDisplay()
  {
    if (!qApp)
      qWarning("CreateDisplay needs a QApplication");
    return Display::GetDefault();
  }

  int PlatformUI::CreateAndRunWorkbench(Display* display, WorkbenchAdvisor* advisor)
  {
    // Only one workbench at a time: a call while one runs returns RETURN_UNSTARTABLE.
    if (!display || !advisor || g_Workbench)
      return RETURN_UNSTARTABLE;
    Workbench workbench(advisor);
    return workbench.Run();
  }

  IWorkbench* PlatformUI::GetWorkbench()
  {
    return g_Workbench;
  }

  bool PlatformUI::IsWorkbenchRunning()
  {
    return g_Workbench != nullptr;
  }
}
