#pragma once

#include "OrvekReportDocument.h"

#include <sstream>

namespace Orvek
{
  namespace Report
  {
    // Texts and tables as separated values, accumulated in memory. Nothing is quoted: a value
    // holding the separator, a quote or a line break goes out unchanged. Images, fonts and
    // headers are ignored.
    class CSVWriter : public Document
    {
    public:
      static const char* EXTENSION;
      static const char* FILTER;

      explicit CSVWriter(char separator);

      void AddCompanyHeader() override {}
      void AddNewPage() override;
      void SetFont(const std::string&, float) override {}
      void WriteEmptyLine() override;
      void WriteText(const QString& text) override;
      void WriteCenteredText(const QString& text) override;
      void WriteParagraph(const QString& text) override;
      // "Title: <title>", then the cells, each followed by the separator, a line feed after
      // every columnCount cells, then one more line feed. columnCount must be at least 1.
      void InsertTable(const QString& title, unsigned int columnCount, const QList<QString>& cells) override;
      // The labels as a table of labels.size() / n columns; the numbers are not written.
      void InsertTable(const QString& title, const float* x, const float* y, unsigned int n,
                       const QList<QString>& labels) override;
      void InsertImageFromFile(const std::string&, float) override {}
      void InsertImageFromBuffer(const unsigned char*, unsigned int, unsigned int, ImageType, float) override {}
      void InsertQtImage(const QPixmap&, float) override {}
      const char* GetExtension() const override { return EXTENSION; }
      const char* GetFilter() const override { return FILTER; }
      // Writes all the text accumulated so far (the file is created or truncated); the text
      // stays in memory. False when the file cannot be opened or written.
      bool Save(const std::string& path) const override;

      // One line: the values joined by the separator.
      void WriteHeader(const QList<QString>& values)
      {
        m_Text << values.join(QString(QChar::fromLatin1(m_Separator))).toUtf8().toStdString() << '\n';
      }

    private:
      std::ostringstream m_Text;
      char m_Separator;
    };
  }
}
