#pragma once

#include "berryIWorkbench.h"

namespace berry
{
  class WorkbenchAdvisor;

  // The application's user interface: one display (the QApplication) and one workbench.
  class Display
  {
  public:
    // The display of the running QApplication.
    static Display* GetDefault();
  };

  class PlatformUI
  {
  public:
    static constexpr int RETURN_OK = 0;
    static constexpr int RETURN_RESTART = 1;
    static constexpr int RETURN_UNSTARTABLE = 2;
    static constexpr int RETURN_EMERGENCY_CLOSE = 3;

    // Needs a QApplication.
    static Display* CreateDisplay();
    // Runs the workbench with the advisor until it closes; the advisor is not owned.
    static int CreateAndRunWorkbench(Display* display, WorkbenchAdvisor* advisor);
    // Null when no workbench runs.
    static IWorkbench* GetWorkbench();
    static bool IsWorkbenchRunning();

    PlatformUI() = delete;
  };
}
