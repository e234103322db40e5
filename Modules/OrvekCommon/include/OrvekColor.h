#pragma once

#include <QColor>
#include <QRandomGenerator>

#include <vector>

namespace mitk
{
  class DataNode;
}

namespace Orvek
{
  // Colours that are easy to tell apart, and writing a colour onto a node.
  class Color
  {
  public:
    // Seeded with 15 at load; reseeded from the clock by every GetNColors.
    static QRandomGenerator generator;

    // n colours whose hues follow each other by the golden-ratio conjugate from a random
    // start, with saturation and value 0.99.
    static std::vector<QColor> GetNColors(unsigned int n);
    // Gives node i colour i of GetNColors(nodes.size()).
    static void ShuffleColors(std::vector<mitk::DataNode*> nodes);
    // Sets "color", and "binaryimage.selectedcolor" when the node has it.
    static void Apply(mitk::DataNode* node, const QColor& color);
  };
}
