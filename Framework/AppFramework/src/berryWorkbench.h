/*
 * Declares the workbench, which owns the view, perspective and editor registries and the open
 * windows. Its Run drives startup, the event loop and shutdown.
 */
#pragma once

#include "berryIWorkbench.h"
#include "berryIWorkbenchConfigurer.h"
#include "berryWorkbenchRegistries.h"

#include <QEventLoop>

#include <memory>

namespace berry
{
  class WorkbenchAdvisor;
  class WorkbenchWindow;

  // Starts the next workbench without the stored window layout.
  void SetWorkbenchCleanStart(bool clean);

  class Workbench : public IWorkbench
  {
  public:
    // Does not become the global instance until Run starts.
    explicit Workbench(WorkbenchAdvisor* advisor);
    ~Workbench() override;

    static Workbench* GetInstance();

    Display* GetDisplay() const override;
    IWorkbenchWindow::Pointer GetActiveWorkbenchWindow() const override;
    QList<IWorkbenchWindow::Pointer> GetWorkbenchWindows() const override;
    IViewRegistry* GetViewRegistry() const override { return m_ViewRegistry.get(); }
    IPerspectiveRegistry* GetPerspectiveRegistry() const override { return m_PerspectiveRegistry.get(); }
    bool Close() override;
    bool Restart() override;
    bool IsClosing() const override { return m_Closing; }
    IWorkbenchPage::Pointer ShowPerspective(const QString& perspectiveId, IWorkbenchWindow::Pointer window) override;

    EditorRegistry* GetEditorRegistry() const { return m_EditorRegistry.get(); }
    WorkbenchAdvisor* GetAdvisor() const { return m_Advisor; }
    bool GetSaveAndRestore() const;

    // Opens a new window in the advisor's initial perspective.
    IWorkbenchWindow::Pointer OpenWorkbenchWindow();
    int Run();

  private:
    // Not deleted by the workbench.
    WorkbenchAdvisor* m_Advisor;
    // Shared with every window configurer, which reads save-and-restore from it.
    IWorkbenchConfigurer::Pointer m_Configurer;
    std::unique_ptr<ViewRegistry> m_ViewRegistry;
    std::unique_ptr<PerspectiveRegistry> m_PerspectiveRegistry;
    std::unique_ptr<EditorRegistry> m_EditorRegistry;
    // The front of the list is treated as the active window.
    QList<std::shared_ptr<WorkbenchWindow>> m_Windows;
    // Run's event loop; Close quits it.
    QEventLoop m_Loop;
    bool m_Closing = false;
    // Set by Restart; makes Run return RETURN_RESTART.
    bool m_Restart = false;
    // True only while Run is inside the event loop.
    bool m_Running = false;
  };
}
