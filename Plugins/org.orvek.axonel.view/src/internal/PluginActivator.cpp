/*
 * When the plugin starts, this file registers its extension classes with the plugin context: the
 * context-menu actions and RizizOrudoverUrid. Each registered class is a QObject with Q_OBJECT,
 * and the actions also declare Q_INTERFACES of IContextMenuAction, as their headers show. Their
 * behaviour lives in the action classes; this file only makes them known to the framework. stop
 * does nothing.
 */
#include "PluginActivator.h"

#include "BinaryImageAction.h"
#include "ColorEndPointsAction.h"
#include "ColorFromAnatomyAction.h"
#include "ColorLocalAction.h"
#include "ColorShuffleAction.h"
#include "ColorShuffleMasksAction.h"
#include "ColorUniformAction.h"
#include "ConvertToBinaryROIAction.h"
#include "ConvertToMultiLabelAction.h"
#include "CreateCubeSOAction.h"
#include "CreateSphereSOAction.h"
#include "CreateTractGroupAction.h"
#include "CutFibersInsideAction.h"
#include "CutFibersOutsideAction.h"
#include "DensityImageAction.h"
#include "DuplicateTractGroupAction.h"
#include "EditActiveROIsAction.h"
#include "FlipFibersAxialAction.h"
#include "FlipFibersCoronalAction.h"
#include "FlipFibersSagittalAction.h"
#include "LoadTextAction.h"
#include "RizizOrudoverUrid.h"
#include "SaveFibersToDMAction.h"
#include "SaveFibersToFileAction.h"
#include "SOToImageAction.h"
#include "ShuffleTractsAction.h"
#include "Toggle2DAction.h"
#include "TogglePeaksStatusAction.h"

#include <berryExtensionType.h>

#include <usModuleInitialization.h>

// Defines the CppMicroServices module context of this library; the name must be that of the
// plugin's module.
US_INITIALIZE_MODULE(org_orvek_axonel_view)

// The order of the registrations is fixed; each class has its place:
//  1 RizizOrudoverUrid, 2 BinaryImageAction, 3 ConvertToBinaryROIAction,
//  4 ConvertToMultiLabelAction, 5 ColorEndPointsAction, 6 ColorFromAnatomyAction,
//  7 ColorLocalAction, 8 ColorShuffleAction, 9 ColorShuffleMasksAction, 10 ColorUniformAction,
//  11 LoadTextAction, 12 CreateCubeSOAction, 13 CreateSphereSOAction, 14 CreateTractGroupAction,
//  15 CutFibersInsideAction, 16 CutFibersOutsideAction, 17 DensityImageAction,
//  18 DuplicateTractGroupAction, 19 EditActiveROIsAction, 20 FlipFibersAxialAction,
//  21 FlipFibersSagittalAction, 22 FlipFibersCoronalAction, 23 SaveFibersToDMAction,
//  24 SaveFibersToFileAction, 25 ShuffleTractsAction, 26 SOToImageAction, 27 Toggle2DAction,
//  28 TogglePeaksStatusAction.
void PluginActivator::start(ctkPluginContext* context)
{
  // Each macro makes its class creatable by the extension registry from its class name. A class
  // that is included above but not registered here cannot be created that way.
  BERRY_REGISTER_EXTENSION_CLASS(RizizOrudoverUrid, context)
  BERRY_REGISTER_EXTENSION_CLASS(BinaryImageAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ConvertToBinaryROIAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ConvertToMultiLabelAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ColorEndPointsAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ColorFromAnatomyAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ColorLocalAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ColorShuffleAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ColorShuffleMasksAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ColorUniformAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(LoadTextAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(CreateCubeSOAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(CreateSphereSOAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(CreateTractGroupAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(CutFibersInsideAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(CutFibersOutsideAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(DensityImageAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(DuplicateTractGroupAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(EditActiveROIsAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(FlipFibersAxialAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(FlipFibersSagittalAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(FlipFibersCoronalAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(SaveFibersToDMAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(SaveFibersToFileAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(ShuffleTractsAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(SOToImageAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(Toggle2DAction, context)
  BERRY_REGISTER_EXTENSION_CLASS(TogglePeaksStatusAction, context)
}

// Nothing is released here.
void PluginActivator::stop(ctkPluginContext*) {}
