#pragma once

#include "SaveVisibleFibersAction.h"

#include <QObject>

// Saves the visible streamlines into a file the user chooses.
class SaveFibersToFileAction : public QObject, public SaveVisibleFibersAction
{
  Q_OBJECT
  Q_INTERFACES(mitk::IContextMenuAction)

public:
  const char* SaveToWhat() override { return "file"; }
};
