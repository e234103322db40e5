#include "OrvekMainWindow.h"

#include <berryIWorkbench.h>
#include <berryIWorkbenchWindow.h>
#include <berryPlatformUI.h>
#include <berryShell.h>

namespace Orvek
{
  namespace Common
  {
    // Returns the widget of the active workbench window's shell, or null when the workbench, the
    // active window or the shell is missing.
    QWidget* MainWindow()
    {
      berry::IWorkbench* workbench = berry::PlatformUI::GetWorkbench();
      const berry::IWorkbenchWindow::Pointer window = workbench ? workbench->GetActiveWorkbenchWindow() : nullptr;
      const berry::Shell::Pointer shell = window ? window->GetShell() : nullptr;
      return shell ? shell->GetControl() : nullptr;
    }
  }
}
