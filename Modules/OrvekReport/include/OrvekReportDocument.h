#pragma once

#include <QList>
#include <QString>

#include <string>

class QPixmap;

namespace Orvek
{
  namespace Report
  {
    // Pixel layouts of InsertImageFromBuffer.
    enum ImageType
    {
      IMAGE_GRAY = 0,
      IMAGE_RGB = 1,
      IMAGE_RGBA = 2
    };

    // A report built by appending pages, texts, tables and images, then saved to a file.
    class Document
    {
    public:
      Document() = default;
      virtual ~Document() = default;

      virtual void AddCompanyHeader() = 0;
      virtual void AddNewPage() = 0;
      virtual void SetFont(const std::string& name, float size) = 0;
      virtual void WriteEmptyLine() = 0;
      virtual void WriteText(const QString& text) = 0;
      virtual void WriteCenteredText(const QString& text) = 0;
      virtual void WriteParagraph(const QString& text) = 0;
      // Cells in row order, columnCount per row.
      virtual void InsertTable(const QString& title, unsigned int columnCount, const QList<QString>& cells) = 0;
      // A table of labels with n columns' worth of values per row.
      virtual void InsertTable(const QString& title, const float* x, const float* y, unsigned int n,
                               const QList<QString>& labels) = 0;
      virtual void InsertImageFromFile(const std::string& path, float scale) = 0;
      virtual void InsertImageFromBuffer(const unsigned char* buffer, unsigned int width, unsigned int height,
                                         ImageType type, float scale) = 0;
      virtual void InsertQtImage(const QPixmap& image, float scale) = 0;
      virtual const char* GetExtension() const = 0;
      virtual const char* GetFilter() const = 0;
      // Writes the document to the path; false when the file could not be written.
      virtual bool Save(const std::string& path) const = 0;

      Document(const Document&) = delete;
      Document& operator=(const Document&) = delete;
    };
  }
}
