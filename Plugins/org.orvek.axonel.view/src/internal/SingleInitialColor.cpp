/*
 * Picks one starting colour for a set of nodes, for containers of raw or smart node pointers.
 */
#include "SingleInitialColor.h"

#include <OrvekFibersColors.h>

namespace Orvek::Fiber
{
  namespace
  {
    // These overloads let the template take raw pointers and smart pointers alike.
    const mitk::DataNode* Raw(const mitk::DataNode* node) { return node; }
    const mitk::DataNode* Raw(const mitk::DataNode::Pointer& node) { return node.GetPointer(); }
  } // namespace

  template <typename TNodes>
  QColor GetSingleInitialColor(const TNodes& nodes)
  {
    // A single node gives its own colour, as GetInitialColor returns it.
    if (nodes.size() == 1)
      return GetInitialColor(Raw(*nodes.begin()));
    QColor shared;
    for (const auto& node : nodes)
    {
      const QColor color = GetInitialColor(Raw(node));
      // Example: red, red, blue gives white at the third node; red, red gives red.
      if (shared.isValid() && color != shared)
        return QColor(Qt::white);
      shared = color;
    }
    // An empty list leaves shared invalid, which gives white.
    return shared.isValid() ? shared : QColor(Qt::white);
  }

  // The two supported container types are instantiated here, matching the extern declarations in
  // the header.
  template QColor GetSingleInitialColor(const std::vector<mitk::DataNode*>&);
  template QColor GetSingleInitialColor(const QList<mitk::DataNode::Pointer>&);
} // namespace Orvek::Fiber
