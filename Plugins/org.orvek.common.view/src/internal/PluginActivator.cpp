/*
 * When the plug-in starts, registers the five context-menu action classes as extension classes
 * under their class names, so the workbench can create them. Stop has nothing to undo.
 */
#include "PluginActivator.h"

#include "LocateSelectionObjectAction.h"
#include "LocateSurfaceAction.h"
#include "MakeTimedSequenceAction.h"
#include "ReloadFromDiskAction.h"
#include "ToggleRGBAction.h"

#include <berryExtensionType.h>
#include <usModuleInitialization.h>

// Gives this shared library its module context under the name org_orvek_common_view.
US_INITIALIZE_MODULE(org_orvek_common_view)

void PluginActivator::start(ctkPluginContext* context)
{
  BERRY_REGISTER_EXTENSION_CLASS(LocateSurfaceAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(LocateSelectionObjectAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(MakeTimedSequenceAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ReloadFromDiskAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ToggleRGBAction, context)
}

void PluginActivator::stop(ctkPluginContext*) {}
