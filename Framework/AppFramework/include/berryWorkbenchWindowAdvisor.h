#pragma once

#include "berryIWorkbenchConfigurer.h"

class QSettings;

namespace berry
{
  // Customises one workbench window. The workbench calls, in order: PreWindowOpen, then builds
  // the window, its page and editor, PostWindowCreate, shows the window, PostWindowOpen; on
  // closing PreWindowShellClose (false keeps the window), PostWindowClose.
  class WorkbenchWindowAdvisor
  {
  public:
    explicit WorkbenchWindowAdvisor(const IWorkbenchWindowConfigurer::Pointer& configurer);
    virtual ~WorkbenchWindowAdvisor();

    virtual void PreWindowOpen();
    virtual void PostWindowCreate();
    virtual void PostWindowOpen();
    virtual void OpenIntro();
    virtual bool PreWindowShellClose();
    virtual void PostWindowClose();
    virtual void PostWindowRestore();
    virtual bool SaveState(QSettings& settings);
    virtual bool RestoreState(QSettings& settings);

  protected:
    IWorkbenchWindowConfigurer::Pointer GetWindowConfigurer() const { return m_Configurer; }

  private:
    IWorkbenchWindowConfigurer::Pointer m_Configurer;
  };
}
