/*
 * Action bar advisor that hands its configurer to the base class and fills the menu bar with
 * nothing.
 */
#include "ZunorActionBarAdvisor.h"

ZunorActionBarAdvisor::ZunorActionBarAdvisor(const berry::IActionBarConfigurer::Pointer& configurer)
  : berry::ActionBarAdvisor(configurer)
{
}

void ZunorActionBarAdvisor::FillMenuBar(berry::IMenuManager*) {}
