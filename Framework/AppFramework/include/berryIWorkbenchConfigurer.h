#pragma once

#include "berryIWorkbench.h"

namespace berry
{
  // The workbench's settings that its advisor may change.
  class IWorkbenchConfigurer
  {
  public:
    using Pointer = SmartPointer<IWorkbenchConfigurer>;
    virtual ~IWorkbenchConfigurer() = default;
    virtual IWorkbench* GetWorkbench() = 0;
    // Store the window layout and perspective at exit and restore them at the next start.
    virtual void SetSaveAndRestore(bool enabled) = 0;
    virtual bool GetSaveAndRestore() const = 0;
    virtual void SetExitOnLastWindowClose(bool enabled) = 0;
    virtual bool GetExitOnLastWindowClose() const = 0;
  };

  // The settings of one window that its advisor may change before it opens.
  class IWorkbenchWindowConfigurer
  {
  public:
    using Pointer = SmartPointer<IWorkbenchWindowConfigurer>;
    virtual ~IWorkbenchWindowConfigurer() = default;
    virtual IWorkbenchWindow::Pointer GetWindow() const = 0;
    virtual IWorkbenchConfigurer::Pointer GetWorkbenchConfigurer() const = 0;
    virtual QString GetTitle() const = 0;
    virtual void SetTitle(const QString& title) = 0;
    virtual void SetShowMenuBar(bool show) = 0;
    virtual bool GetShowMenuBar() const = 0;
    virtual void SetShowStatusLine(bool show) = 0;
    virtual bool GetShowStatusLine() const = 0;
    virtual void SetInitialSize(int width, int height) = 0;
  };
}
