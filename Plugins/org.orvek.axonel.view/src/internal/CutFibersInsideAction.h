#pragma once

#include "CutFibersAbstractAction.h"

#include <QObject>

// Keeps the parts of the streamlines inside the selection object.
class CutFibersInsideAction : public QObject, public CutFibersAbstractAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  std::string GetCutName() const override { return "Inside"; }
};
