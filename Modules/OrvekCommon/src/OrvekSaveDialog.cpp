/*
 * Asks for a save path, starting in the folder last stored under a settings key. When the typed
 * name has no suffix, the selected filter's extension is added.
 */
#include "OrvekSaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>

namespace Orvek
{
  namespace FileSystem
  {
    SaveDialog::SaveDialog(QWidget* parent) : m_Parent(parent), m_Caption("Save") {}

    QString SaveDialog::Run(const QString& settingsKey, const QString& filter, const QString& defaultName)
    {
      QSettings settings;
      const QString folder =
        settingsKey.isEmpty() ? QDir::homePath() : settings.value(settingsKey, QDir::homePath()).toString();
      const QString start = defaultName.isEmpty() ? folder : QDir::cleanPath(folder + "/" + defaultName);

      // The chosen filter is kept in the member, which also preselects it on the next run.
      QString path = QFileDialog::getSaveFileName(m_Parent, m_Caption, start, filter, &m_SelectedFilter);
      if (path.isEmpty())
        return QString();

      if (QFileInfo(path).completeSuffix().isEmpty())
      {
        path += ExtensionFromFilter(m_SelectedFilter);
        // The path now differs from the one the dialog returned, so an existing file there is
        // confirmed here.
        if (QFileInfo::exists(path))
        {
          QMessageBox question(m_Parent);
          question.setText("This file already exists. Do you want to overwrite it?");
          QPushButton* overwrite = question.addButton("Overwrite", QMessageBox::ActionRole);
          question.addButton(QMessageBox::Cancel);
          question.setDefaultButton(QMessageBox::Cancel);
          question.exec();
          if (question.clickedButton() != overwrite)
            return QString();
        }
      }

      if (!settingsKey.isEmpty())
        settings.setValue(settingsKey, QFileInfo(path).absolutePath());
      return path;
    }

    QString SaveDialog::ExtensionFromFilter(const QString& filter)
    {
      // Takes the first "*.ext" in the filter: "Images (*.nrrd *.nii)" gives ".nrrd", "*.nii.gz"
      // gives ".nii" and "All (*)" gives nothing.
      static const QRegularExpression pattern(R"(\*(\.\w+))");
      const QRegularExpressionMatch match = pattern.match(filter);
      return match.hasMatch() ? match.captured(1).simplified() : QString();
    }
  }
}
