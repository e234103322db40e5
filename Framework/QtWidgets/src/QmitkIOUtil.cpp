/*
 * Builds file-dialog filters from the writers registered for a piece of data, and saves the data
 * through mitk::IOUtil behind a Qt save dialog. GetFileSaveFilters feeds Save. Save lets the user
 * pick a name, adds an extension if none is given, writes the file, and shows a warning on
 * failure, with FailureText shaping the error message.
 */
#include "QmitkIOUtil.h"

#include <mitkFileReaderRegistry.h>
#include <mitkFileWriterRegistry.h>
#include <mitkIOUtil.h>
#include <mitkMimeType.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include <exception>

QStringList QmitkIOUtil::GetFileSaveFilters(const mitk::BaseData* data)
{
  QStringList filters;
  if (!data)
    return filters;
  for (const auto& reference : mitk::FileWriterRegistry::GetReferences(data))
  {
    // Each writer names its mime type, and the mime type supplies the extensions: abc and xyz give
    // the patterns *.abc and *.xyz.
    const std::string mimeTypeName = reference.GetProperty(mitk::IFileIO::PROP_MIMETYPE()).ToString();
    const mitk::MimeType mimeType = mitk::FileReaderRegistry::GetMimeTypeForName(mimeTypeName);
    QStringList patterns;
    for (const auto& extension : mimeType.GetExtensions())
      patterns << QString("*.%1").arg(QString::fromStdString(extension));
    // Mime types without extensions produce no filter.
    if (patterns.isEmpty())
      continue;
    QString description = QString::fromStdString(reference.GetProperty(mitk::IFileIO::PROP_DESCRIPTION()).ToString());
    if (description.isEmpty())
      description = QString::fromStdString(mimeType.GetComment());
    // A description Foo with those patterns gives "Foo (*.abc *.xyz)"; identical filters from
    // several writers appear once.
    const QString filter = QString("%1 (%2)").arg(description, patterns.join(' '));
    if (!filters.contains(filter))
      filters << filter;
  }
  return filters;
}

QString QmitkIOUtil::FailureText(const QString& lead, const QString& fileName, const QString& error)
{
  // Errors that already quote the file name are shown unchanged, so the name is not repeated.
  if (error.contains("\"" + fileName + "\""))
    return error;
  return QString("%1 \"%2\":\n%3").arg(lead, fileName, error);
}

QString QmitkIOUtil::Save(const mitk::BaseData* data, const QString& defaultBaseName, const QString& defaultPath,
                          QWidget* parent, bool setPathProperty)
{
  if (!data)
    return QString();
  const QStringList filters = GetFileSaveFilters(data);
  if (filters.isEmpty())
  {
    QMessageBox::warning(parent, "Saving not possible",
                         QString("No writer is available for data of type %1.").arg(data->GetNameOfClass()));
    return QString();
  }

  const QString folder = defaultPath.isEmpty() ? QDir::currentPath() : defaultPath;
  QString selectedFilter = filters.front();
  QString fileName = QFileDialog::getSaveFileName(parent, "Save File", QDir(folder).filePath(defaultBaseName),
                                                  filters.join(";;"), &selectedFilter);
  // An empty name means the dialog was cancelled; Save returns an empty string here, as on every
  // failure.
  if (fileName.isEmpty())
    return QString();

  // No extension: the first one of the chosen filter.
  if (QFileInfo(fileName).suffix().isEmpty())
  {
    // Takes the first pattern of the chosen filter: "Foo (*.abc *.xyz)" gives "abc".
    const QRegularExpression pattern("\\*\\.([^ )]+)");
    const auto match = pattern.match(selectedFilter);
    if (match.hasMatch())
      fileName += "." + match.captured(1);
  }

  try
  {
    mitk::IOUtil::Save(data, fileName.toStdString(), setPathProperty);
  }
  catch (const std::exception& e)
  {
    // The exception text is read as UTF-8.
    QMessageBox::warning(parent, "Saving failed", FailureText("Could not save", fileName, QString::fromUtf8(e.what())));
    return QString();
  }
  return fileName;
}
