#include "PluginActivator.h"

#include <usModuleInitialization.h>

US_INITIALIZE_MODULE(org_orvek_common_view)

void PluginActivator::start(ctkPluginContext*) {}

void PluginActivator::stop(ctkPluginContext*) {}
