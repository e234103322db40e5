#pragma once
// Length statistics of fiber nodes as CSV lines.

#include <QString>

#include <vector>

namespace mitk
{
  class DataNode;
}

namespace Orvek
{
  namespace Fiber
  {
    // Asks for a CSV path and writes one line of length statistics per node (each holding a
    // filtered fiber bundle). countOnly: the second column is the fiber count, else
    // visible/total. A cancel writes nothing and returns true. A failed write is logged and
    // returns false with, in *error when given, the message to show the user (the path and the
    // reason).
    bool ExportFibersStatsToCSV(const std::vector<const mitk::DataNode*>& nodes, bool countOnly,
                                QString* error = nullptr);
    // The same into a given path.
    bool ExportFibersStatsToCSV(const std::vector<const mitk::DataNode*>& nodes, bool countOnly, const QString& path,
                                QString* error = nullptr);
  } // namespace Fiber
} // namespace Orvek
