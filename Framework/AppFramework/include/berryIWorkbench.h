#pragma once

#include "berryIPerspectiveRegistry.h"
#include "berryIViewRegistry.h"
#include "berryIWorkbenchWindow.h"

namespace berry
{
  class Display;

  class IWorkbench
  {
  public:
    virtual ~IWorkbench() = default;

    virtual Display* GetDisplay() const = 0;
    virtual IWorkbenchWindow::Pointer GetActiveWorkbenchWindow() const = 0;
    virtual QList<IWorkbenchWindow::Pointer> GetWorkbenchWindows() const = 0;
    virtual IViewRegistry* GetViewRegistry() const = 0;
    virtual IPerspectiveRegistry* GetPerspectiveRegistry() const = 0;
    // Asks the advisor (PreShutdown) and closes every window; false when it was cancelled.
    virtual bool Close() = 0;
    // As Close, then CreateAndRunWorkbench returns RETURN_RESTART.
    virtual bool Restart() = 0;
    virtual bool IsClosing() const = 0;
    // Switches the window's page to the perspective.
    virtual IWorkbenchPage::Pointer ShowPerspective(const QString& perspectiveId, IWorkbenchWindow::Pointer window) = 0;
  };
}
