#pragma once

#include <QString>

#include <vector>

namespace mitk
{
  class DataNode;
}

// A fiber count as the statistics show it: "2k" for a non-zero multiple of 1000, else the
// decimal digits ("2500", "0").
QString FiberCountText(unsigned long long count);

// One block per visible node holding a filtered fiber bundle, in order: name, visible / total
// fibers and the length statistics in millimetres, closed by a dashed line. Other nodes are
// left out.
QString FiberStatisticsText(const std::vector<const mitk::DataNode*>& nodes);
