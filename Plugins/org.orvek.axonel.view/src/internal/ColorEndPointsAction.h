#pragma once

#include "ColorAbstractAction.h"

#include <mitkFilteredFiberBundle.h>

#include <QObject>

// Colours from the positions of each streamline's end points.
class ColorEndPointsAction : public QObject, public ColorAbstractAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  bool NeedAnat() const override { return false; }
  int GetColoring() const override { return mitk::FilteredFiberBundle::END_POINTS; }
};
