#pragma once

namespace mitk
{
  class DataNode;
}

namespace Orvek
{
  class DataManager;
}

// The reference anatomy for an action that needs it, or null after telling the user why not:
// no anatomy is flagged, or (refusePeaks true) the anatomy is a peaks image shown as peaks.
// The node is not owned by the caller.
mitk::DataNode* GetAnatNodeWarn(const Orvek::DataManager& dataManager, bool refusePeaks);
