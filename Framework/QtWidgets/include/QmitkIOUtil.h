#pragma once

#include <mitkBaseData.h>

#include <QString>
#include <QStringList>

class QWidget;

// Saving from the user interface.
class QmitkIOUtil
{
public:
  // Asks for a file name with a save dialog whose filters are the writers registered for the
  // data's type, then saves through the framework. A name without extension gets the first
  // extension of the chosen filter. Errors (no writer, a failed write) are shown in a warning
  // box. Returns the saved file name, or an empty string when nothing was saved.
  static QString Save(const mitk::BaseData* data, const QString& defaultBaseName,
                      const QString& defaultPath = QString(), QWidget* parent = nullptr,
                      bool setPathProperty = false);

  // The dialog filters for the data: one "Description (*.ext ...)" per writer, best first.
  static QStringList GetFileSaveFilters(const mitk::BaseData* data);

  // The text of a message that a file could not be opened or saved: the error as it stands
  // when it names the file already, else "<lead> \"<file>\":" and the error on a line of its own.
  static QString FailureText(const QString& lead, const QString& fileName, const QString& error);
};
