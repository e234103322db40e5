#pragma once

#include "berryIWorkbenchConfigurer.h"
#include "berryIEditorPart.h"

class QSettings;

namespace berry
{
  class WorkbenchWindowAdvisor;

  // Customises the workbench. Run order: Initialize, PreStartup, OpenWindows (which creates a
  // window advisor per window), PostStartup, the event loop, then PreShutdown on every close
  // request (false cancels it) and PostShutdown once the windows are closed.
  class WorkbenchAdvisor
  {
  public:
    WorkbenchAdvisor();
    virtual ~WorkbenchAdvisor();

    virtual void Initialize(IWorkbenchConfigurer::Pointer configurer);
    virtual void PreStartup();
    virtual void PostStartup();
    virtual bool PreShutdown();
    virtual void PostShutdown();
    // The workbench owns the result.
    virtual WorkbenchWindowAdvisor* CreateWorkbenchWindowAdvisor(IWorkbenchWindowConfigurer::Pointer configurer) = 0;
    virtual QString GetInitialWindowPerspectiveId() = 0;
    virtual IEditorInput::Pointer GetDefaultPageInput();
    virtual QString GetMainPreferencePageId();
    // Opens the restored windows or one new window; false when none could be opened.
    virtual bool OpenWindows();
    virtual bool SaveState(QSettings& settings);
    virtual bool RestoreState(QSettings& settings);

    IWorkbenchConfigurer::Pointer GetWorkbenchConfigurer() const { return m_Configurer; }

  private:
    IWorkbenchConfigurer::Pointer m_Configurer;
  };

  // The advisor of a Qt workbench.
  class QtWorkbenchAdvisor : public WorkbenchAdvisor
  {
  public:
    void Initialize(IWorkbenchConfigurer::Pointer configurer) override;
  };
}
