/*
 * Registers the ZodizEZUDeza view class when the plugin starts; stop does nothing.
 */
#include "RTTViewActivator.h"

#include "ZodizEZUDeza.h"

#include <berryExtensionType.h>

void PluginActivator::start(ctkPluginContext* context)
{
  BERRY_REGISTER_EXTENSION_CLASS(ZodizEZUDeza, context)
}

void PluginActivator::stop(ctkPluginContext*) {}
