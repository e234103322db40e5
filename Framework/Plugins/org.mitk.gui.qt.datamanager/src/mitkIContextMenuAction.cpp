/*
 * Gives the context menu action interface an out-of-line default destructor.
 */
#include "mitkIContextMenuAction.h"

mitk::IContextMenuAction::~IContextMenuAction() = default;
