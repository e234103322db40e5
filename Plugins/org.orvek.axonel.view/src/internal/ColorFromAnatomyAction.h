#pragma once

#include "ColorAbstractAction.h"

#include <mitkFilteredFiberBundle.h>

#include <QObject>

// Colours from the reference anatomy's values under the points.
class ColorFromAnatomyAction : public QObject, public ColorAbstractAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  bool NeedAnat() const override { return true; }
  int GetColoring() const override { return mitk::FilteredFiberBundle::ANATOMY; }
};
