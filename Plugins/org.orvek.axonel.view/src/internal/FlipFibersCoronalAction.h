/*
 * Gives the shared mirroring of FlipFibersAbstractAction axis 1, anterior-posterior.
 */
#pragma once

#include "FlipFibersAbstractAction.h"

#include <QObject>

// Mirrors anterior-posterior.
class FlipFibersCoronalAction : public QObject, public FlipFibersAbstractAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  int GetAxis() const override { return 1; }
};
