#pragma once

#include <QString>

class QWidget;

namespace Orvek
{
  namespace FileSystem
  {
    // Asks for one file name with the save-file dialog, starting in the folder remembered
    // under a settings key; completes a name without suffix with the chosen filter's
    // extension (asking before overwriting) and remembers the folder.
    class SaveDialog
    {
    public:
      explicit SaveDialog(QWidget* parent);

      // The chosen path, or the empty string when the user cancels. An empty key neither
      // reads nor stores a folder.
      QString Run(const QString& settingsKey, const QString& filter, const QString& defaultName);

      // The first extension pattern of a filter (".trk" for "Fibers TrackVis (*.trk)"),
      // or the empty string.
      static QString ExtensionFromFilter(const QString& filter);

    private:
      QWidget* m_Parent;
      QString m_Caption;
      QString m_SelectedFilter;
    };
  }
}
