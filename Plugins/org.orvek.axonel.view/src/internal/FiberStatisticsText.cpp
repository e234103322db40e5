/*
 * Builds the statistics text of fiber bundles. Each visible node holding a filtered bundle gives a
 * block of name, fiber counts and length figures. FiberCountText shortens the counts and
 * Millimetres formats the lengths. Nodes that are hidden or hold other data add nothing, so an
 * empty input gives an empty string.
 */
#include "FiberStatisticsText.h"

#include <mitkDataNode.h>
#include <mitkFilteredFiberBundle.h>

namespace
{
  QString Millimetres(float length)
  {
    // One decimal and a line end, e.g. 12.345 gives "12.3 mm" followed by a new line.
    return QString::number(length, 'f', 1) + " mm\n";
  }
}

QString FiberCountText(unsigned long long count)
{
  // 2000 gives "2k", while 2500 stays "2500"; zero is excluded so that it prints "0" and not "0k".
  if (count != 0 && count % 1000 == 0)
    return QString::number(count / 1000) + "k";
  return QString::number(count);
}

QString FiberStatisticsText(const std::vector<const mitk::DataNode*>& nodes)
{
  QString text;
  for (const mitk::DataNode* node : nodes)
  {
    // A node without a "visible" property keeps true and is counted as visible.
    bool visible = true;
    node->GetBoolProperty("visible", visible);
    const auto* bundle = dynamic_cast<const mitk::FilteredFiberBundle*>(node->GetData());
    if (!visible || !bundle)
      continue;
    text += QString::fromStdString(node->GetName()) + "\n";
    // Visible fibers first, then the total, e.g. "1500 / 3k".
    text += "Num. of fibers: " + FiberCountText(static_cast<unsigned long long>(bundle->m_VisibleFibers.size())) +
            " / " + FiberCountText(bundle->GetNumFibers()) + "\n";
    text += "Min. length:    " + Millimetres(bundle->GetMinFiberLength());
    text += "Max. length:    " + Millimetres(bundle->GetMaxFiberLength());
    text += "Mean length:    " + Millimetres(bundle->GetMeanFiberLength());
    text += "Median length:  " + Millimetres(bundle->GetMedianFiberLength());
    text += "Std. deviation: ";
    // With zero or one fiber the deviation is left blank, and only the line end is added.
    text += bundle->GetNumFibers() > 1 ? Millimetres(bundle->GetLengthStDev()) : QString("\n");
    text += "-----------------------------\n";
  }
  return text;
}
