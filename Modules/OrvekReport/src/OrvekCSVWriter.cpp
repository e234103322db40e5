/*
 * Appends every text to one in-memory stream, turning each QString into UTF-8, and Save writes
 * that stream out unchanged. WriteParagraph and the table title go through the virtual WriteText,
 * so a subclass that overrides it sees them. Table cells and separators go straight to the stream.
 */
#include "OrvekCSVWriter.h"

#include <fstream>

namespace Orvek
{
  namespace Report
  {
    const char* CSVWriter::EXTENSION = ".csv";
    const char* CSVWriter::FILTER = "Coma Separated Value file (*.csv)";

    CSVWriter::CSVWriter(char separator) : m_Separator(separator) {}

    // Three line feeds are the page break.
    void CSVWriter::AddNewPage() { m_Text << "\n\n\n"; }

    void CSVWriter::WriteEmptyLine() { m_Text << '\n'; }

    void CSVWriter::WriteText(const QString& text) { m_Text << text.toUtf8().toStdString(); }

    void CSVWriter::WriteCenteredText(const QString& text)
    {
      // Twenty leading spaces stand in for centering, then a blank line follows.
      m_Text << std::string(20, ' ') << text.toUtf8().toStdString() << "\n\n";
    }

    // Calls the virtual WriteText, not the stream, so overrides take effect.
    void CSVWriter::WriteParagraph(const QString& text) { WriteText(text + QStringLiteral("\n\n")); }

    void CSVWriter::InsertTable(const QString& title, unsigned int columnCount, const QList<QString>& cells)
    {
      WriteText(QStringLiteral("Title: ") + title + QStringLiteral("\n"));
      qsizetype i = 0;
      for (const QString& cell : cells)
      {
        ++i;
        m_Text << cell.toUtf8().toStdString() << m_Separator;
        // A column count of 0 skips the modulo, so no rows break: "a", "b" gives "a,b," and only
        // the closing line feed.
        if (columnCount != 0 && i % columnCount == 0)
          m_Text << '\n';
      }
      WriteEmptyLine();
    }

    void CSVWriter::InsertTable(const QString& title, const float*, const float*, unsigned int n,
                                const QList<QString>& labels)
    {
      // Integer division: 6 labels with n = 3 give 2 columns, and fewer labels than n give 0. A
      // zero n is kept away from the division.
      const unsigned int columns = n == 0 ? 0u : static_cast<unsigned int>(labels.size() / n);
      InsertTable(title, columns, labels);
    }

    bool CSVWriter::Save(const std::string& path) const
    {
      if (path.empty())
        return false;
      // Binary mode writes the line feeds unchanged, and trunc drops any longer old content.
      std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
      if (!file)
        return false;
      const std::string text = m_Text.str();
      file.write(text.data(), static_cast<std::streamsize>(text.size()));
      file.close();
      // close flushes the buffer, so fail() also catches write errors that happen during the
      // flush.
      return !file.fail();
    }
  }
}
