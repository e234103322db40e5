/*
 * Starts the product plug-in by running the base UI plug-in start, then registering the
 * application and the perspective so the extension registry can create them by class name.
 */
#include "AxonelAppActivator.h"

#include "AxonelPerspective.h"
#include "ZunorApplication.h"

#include <berryExtensionType.h>

PluginActivator* PluginActivator::inst = nullptr;

PluginActivator::PluginActivator()
{
  inst = this;
}

PluginActivator::~PluginActivator()
{
  // Clears inst only if it still points here, so a newer instance stays reachable.
  if (inst == this)
    inst = nullptr;
}

void PluginActivator::start(ctkPluginContext* context)
{
  berry::AbstractUICTKPlugin::start(context);
  BERRY_REGISTER_EXTENSION_CLASS(ZunorApplication, context)
  BERRY_REGISTER_EXTENSION_CLASS(AxonelPerspective, context)
}
