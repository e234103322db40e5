/*
 * Serves as the application entry point. Start creates the display and runs the workbench with the
 * product advisor and the Axonel perspective, then turns the workbench result into the application
 * exit code. Stop does nothing.
 */
#include "ZunorApplication.h"

#include "ZunorWorkbenchAdvisor.h"
#include "ZunorWorkbenchWindowAdvisor.h"
#include "internal/AxonelAppActivator.h"

#include <berryPlatformUI.h>

int ZunorApplication::ExitCode(int workbenchResult)
{
  // Only a restart request leads to a restart; unstartable and emergency-close results still end
  // as OK.
  return workbenchResult == berry::PlatformUI::RETURN_RESTART ? berry::IApplication::EXIT_RESTART
                                                              : berry::IApplication::EXIT_OK;
}

QVariant ZunorApplication::Start(berry::IApplicationContext*)
{
  berry::Display* display = berry::PlatformUI::CreateDisplay();
  // Lives until the process ends.
  static auto* advisor = new ZunorWorkbenchAdvisor<PluginActivator, ZunorWorkbenchWindowAdvisor>(
    "Axonel", "org.orvek.zunor.axonelperspective");
  return QVariant(ExitCode(berry::PlatformUI::CreateAndRunWorkbench(display, advisor)));
}

void ZunorApplication::Stop() {}
