#pragma once

#include <QString>

#include <map>

class QWidget;

namespace Orvek
{
  namespace FileSystem
  {
    // A group of files written together into one folder: builds their paths, tells which
    // already exist and lets the user overwrite them, rename the whole group with a common
    // number, or cancel.
    class SaveConfirmation
    {
    public:
      struct FileInfo
      {
        QString extension; // without the full stop
        QString path;
      };

      // Every number up to 4294967295 leaves a path that exists.
      struct NoAvailableNameInFolder
      {
      };

      explicit SaveConfirmation(QWidget* parent);

      // The empty string sets ".".
      void SetBasePath(const QString& basePath);
      // Asks for a folder; the answer (empty when cancelled) is returned and becomes the base
      // path (".", when cancelled).
      QString AskBasePath();
      // Adds or replaces the entry "<base path>/<name>.<extension>".
      void AddFile(const QString& name, const QString& extension);

      bool OneFileExists() const;
      // The file names of the entries whose path exists, joined by ", ".
      QString GetErrorMessage() const;
      // True when saving may go on: no file exists, or the user chose to overwrite or rename.
      bool SearchNextAvailableName();
      // Gives every entry "<base path>/<name> NN.<extension>" with the first number free for
      // all of them. Throws NoAvailableNameInFolder when there is none.
      void Rename();
      // The entry's path, or the empty string.
      QString GetPath(const QString& name) const;

    private:
      QWidget* m_Parent;
      std::map<QString, FileInfo> m_Files;
      QString m_BasePath;
    };
  }
}
