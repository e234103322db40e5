#pragma once

#include <mitkDataNode.h>

#include <QColor>
#include <QList>

#include <vector>

namespace Orvek::Fiber
{
  // The colour a colour dialog starts from for some nodes: a node's own colour
  // (GetInitialColor), the colour all of them share, or white when they differ or when there are
  // none.
  template <typename TNodes>
  QColor GetSingleInitialColor(const TNodes& nodes);

  extern template QColor GetSingleInitialColor(const std::vector<mitk::DataNode*>&);
  extern template QColor GetSingleInitialColor(const QList<mitk::DataNode::Pointer>&);
} // namespace Orvek::Fiber
