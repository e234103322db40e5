#pragma once

#include "SaveVisibleFibersAction.h"

#include <QObject>

// Saves the visible streamlines into a new node "Fiber bundle".
class SaveFibersToDMAction : public QObject, public SaveVisibleFibersAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  const char* SaveToWhat() override { return "dm"; }
};
