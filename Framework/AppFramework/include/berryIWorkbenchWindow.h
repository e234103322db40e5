#pragma once

#include "berryIPartListener.h"
#include "berryISelectionService.h"
#include "berryIWorkbenchPage.h"
#include "berryShell.h"

namespace berry
{
  class IWorkbench;

  class IWorkbenchWindow
  {
  public:
    using Pointer = SmartPointer<IWorkbenchWindow>;
    virtual ~IWorkbenchWindow() = default;

    virtual Shell::Pointer GetShell() const = 0;
    // Null before the window has a page.
    virtual IWorkbenchPage::Pointer GetActivePage() const = 0;
    virtual IPartService* GetPartService() = 0;
    virtual ISelectionService* GetSelectionService() = 0;
    virtual IWorkbench* GetWorkbench() const = 0;
    // Asks the workbench to close (the last window's close ends the workbench).
    virtual bool Close() = 0;
  };
}
