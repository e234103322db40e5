/*
 * Checks a set of planned output files inside one base folder before saving. Files are added by
 * name and extension, and each path is built from the base path current at that moment, so the
 * base path must be set first. When any path already exists, the user may overwrite, cancel or
 * rename. Renaming gives every file the same numbered suffix.
 */
#include "OrvekSaveConfirmation.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <cstdint>

namespace Orvek
{
  namespace FileSystem
  {
    SaveConfirmation::SaveConfirmation(QWidget* parent) : m_Parent(parent), m_BasePath(".") {}

    void SaveConfirmation::SetBasePath(const QString& basePath) { m_BasePath = basePath.isEmpty() ? "." : basePath; }

    QString SaveConfirmation::AskBasePath()
    {
      const QString answer = QFileDialog::getExistingDirectory(
        m_Parent, "Choose Directory", QDir(QDir::homePath()).absolutePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
      // A cancelled choice must not leave paths under the file system's root.
      SetBasePath(answer);
      return answer;
    }

    void SaveConfirmation::AddFile(const QString& name, const QString& extension)
    {
      // Adding a name again replaces its extension and path.
      m_Files[name] = FileInfo{extension, QString("%1/%2.%3").arg(m_BasePath, name, extension)};
    }

    bool SaveConfirmation::OneFileExists() const
    {
      for (const auto& entry : m_Files)
        if (QFileInfo::exists(entry.second.path))
          return true;
      return false;
    }

    QString SaveConfirmation::GetErrorMessage() const
    {
      QStringList names;
      for (const auto& entry : m_Files)
        if (QFileInfo::exists(entry.second.path))
          names << QFileInfo(entry.second.path).fileName();
      return names.join(", ");
    }

    bool SaveConfirmation::SearchNextAvailableName()
    {
      if (!OneFileExists())
        return true;

      QMessageBox question(m_Parent);
      question.setText(QString("One or more files in  \"%1\" already exist :\n%2").arg(m_BasePath, GetErrorMessage()));
      QPushButton* overwrite = question.addButton("Overwrite", QMessageBox::ActionRole);
      QPushButton* rename = question.addButton("Rename", QMessageBox::ActionRole);
      question.addButton(QMessageBox::Cancel);
      question.setDefaultButton(QMessageBox::Cancel);
      question.exec();

      // Returns true after renaming or after Overwrite, and false after Cancel or closing the box.
      if (question.clickedButton() == rename)
      {
        Rename();
        return true;
      }
      return question.clickedButton() == overwrite;
    }

    void SaveConfirmation::Rename()
    {
      constexpr std::uint64_t limit = 4294967296ULL;
      for (std::uint64_t number = 1;;)
      {
        // Number 1 gives "scan 01.nrrd" for the name "scan" and extension "nrrd"; the padding is
        // two digits, so 100 gives "scan 100.nrrd".
        const QString suffix = QString("%1").arg(static_cast<qulonglong>(number), 2, 10, QLatin1Char('0'));
        for (auto& entry : m_Files)
          entry.second.path = QString("%1/%2 %3.%4").arg(m_BasePath, entry.first, suffix, entry.second.extension);
        ++number;
        // One shared number is tried until no file in the set exists.
        if (!OneFileExists())
          return;
        // The search gives up once numbers 1 to 4294967295 have all clashed.
        if (number == limit)
          throw NoAvailableNameInFolder();
      }
    }

    QString SaveConfirmation::GetPath(const QString& name) const
    {
      const auto it = m_Files.find(name);
      // A name that was never added gives an empty path.
      return it == m_Files.end() ? QString() : it->second.path;
    }
  }
}
