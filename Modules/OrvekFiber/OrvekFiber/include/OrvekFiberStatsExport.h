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
    // visible/total. A cancel writes nothing; a failed write is logged and returns false.
    bool ExportFibersStatsToCSV(const std::vector<const mitk::DataNode*>& nodes, bool countOnly);
    // The same into a given path.
    bool ExportFibersStatsToCSV(const std::vector<const mitk::DataNode*>& nodes, bool countOnly, const QString& path);
  } // namespace Fiber
} // namespace Orvek
