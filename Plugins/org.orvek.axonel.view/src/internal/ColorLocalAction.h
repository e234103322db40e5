/*
 * Declares the orientation coding: it needs no reference anatomy, so the base Run skips the
 * anatomy check and requests ORIENTATION.
 */
#pragma once

#include "ColorAbstractAction.h"

#include <mitkFilteredFiberBundle.h>

#include <QObject>

// Orientation colours, from each segment's direction.
class ColorLocalAction : public QObject, public ColorAbstractAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  bool NeedAnat() const override { return false; }
  int GetColoring() const override { return mitk::FilteredFiberBundle::ORIENTATION; }
};
