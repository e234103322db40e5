#pragma once

#include "CutFibersAbstractAction.h"

#include <QObject>

// Keeps the parts of the streamlines outside the selection object.
class CutFibersOutsideAction : public QObject, public CutFibersAbstractAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  std::string GetCutName() const override { return "Outside"; }
};
