/*
 * Writes fiber-length statistics of the given nodes as CSV, one line per node, either to a path
 * picked in a save dialog or to a path the caller gives. The dialog overload only obtains the path
 * and hands over to the path overload. The path overload collects every row in one comma-separated
 * writer and saves once at the end. A failed save is logged and its message is also passed back
 * through the optional error pointer.
 */
#include "OrvekFiberStatsExport.h"

#include "OrvekFiberSaver.h"

#include <OrvekCSVWriter.h>
#include <OrvekMainWindow.h>
#include <OrvekSaveDialog.h>

#include <mitkDataNode.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLogMacros.h>

#include <cerrno>
#include <cstring>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      // A field holding the separator, a quote or a line break is quoted, inner quotes doubled.
      QString CsvField(const QString& text)
      {
        // A field is returned unchanged unless it holds a comma, a quote, a carriage return or a
        // line feed; for example a,b becomes "a,b" and say "hi" becomes "say ""hi""".
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
            !text.contains(QLatin1Char('\r')))
          return text;
        QString quoted = text;
        // Inner quotes are doubled before the outer pair is added, so the wrapping quotes
        // themselves are not doubled.
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
      }

      // The float is widened and printed with exactly one decimal, so 12.345f gives 12.3 and 3.0f
      // gives 3.0.
      QString Fixed1(float value) { return QString::number(static_cast<double>(value), 'f', 1); }
    } // namespace

    bool ExportFibersStatsToCSV(const std::vector<const mitk::DataNode*>& nodes, bool countOnly, QString* error)
    {
      FileSystem::SaveDialog dialog(Common::MainWindow());
      const QString path = dialog.Run(Saver::DEFAULT_DIR, QString::fromUtf8(Report::CSVWriter::FILTER), QString());
      // An empty path, as when no file is picked, writes nothing and still returns true, so it is
      // not reported as a failure.
      if (path.isEmpty())
        return true;
      return ExportFibersStatsToCSV(nodes, countOnly, path, error);
    }

    bool ExportFibersStatsToCSV(const std::vector<const mitk::DataNode*>& nodes, bool countOnly, const QString& path,
                                QString* error)
    {
      Report::CSVWriter writer(',');
      writer.WriteHeader({"File Name", "Number of Fibers", "Min. Length (mm)", "Max. Length (mm)",
                          "Mean Length (mm)", "Median Length (mm)", "Standard Deviation (mm)"});
      for (const mitk::DataNode* node : nodes)
      {
        const auto* bundle = dynamic_cast<const mitk::FilteredFiberBundle*>(node->GetData());
        // Nodes whose data is not a filtered fiber bundle produce no line; each node pointer is
        // dereferenced, so none may be null.
        if (!bundle)
          continue;
        const QString total = QString::number(bundle->GetNumFibers());
        // With countOnly the count column holds the total alone; otherwise it holds visible/total,
        // so 120 of 500 fibers shown gives 120/500. Only the node name goes through CsvField.
        QList<QString> line{CsvField(QString::fromStdString(node->GetName())),
                            countOnly ? total : QString::number(bundle->m_VisibleFibers.size()) + "/" + total,
                            Fixed1(bundle->GetMinFiberLength()), Fixed1(bundle->GetMaxFiberLength()),
                            Fixed1(bundle->GetMeanFiberLength()), Fixed1(bundle->GetMedianFiberLength())};
        // Every line has the header's seven fields; a deviation needs two fibers.
        line.append(bundle->GetNumFibers() > 1 ? Fixed1(bundle->GetLengthStDev()) : QString());
        writer.WriteHeader(line);
      }
      // errno is cleared so that a value read after a failed save comes from this save; if the
      // save sets none, the message uses a generic reason instead.
      errno = 0;
      if (!writer.Save(path.toUtf8().toStdString()))
      {
        const int reason = errno;
        const QString message = QString("Could not write the fiber statistics to \"%1\": %2")
                                  .arg(path, reason != 0 ? QString::fromLocal8Bit(std::strerror(reason))
                                                         : QString("the file cannot be written"));
        MITK_ERROR << message.toStdString();
        // The error pointer is optional; when it is null, the caller learns of the failure only
        // from the false result and the log line.
        if (error)
          *error = message;
        return false;
      }
      return true;
    }
  } // namespace Fiber
} // namespace Orvek
