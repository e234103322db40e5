/*
 * Produces well-spread hues for a group of nodes and writes them as node colours. One static
 * generator seeded with 15 gives the first call's starting hue. After that it is reseeded from the
 * current milliseconds, so later calls start at other hues.
 */
#include "OrvekColor.h"

#include <mitkColorProperty.h>
#include <mitkDataNode.h>

#include <QTime>

#include <cmath>

namespace Orvek
{
  QRandomGenerator Color::generator(15);

  std::vector<QColor> Color::GetNColors(unsigned int n)
  {
    constexpr double goldenRatioConjugate = 0.618033988749895;
    double hue = generator.generateDouble();
    generator.seed(static_cast<quint32>(QTime::currentTime().msec()));

    std::vector<QColor> colors;
    colors.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
    {
      // Stepping by the golden ratio conjugate and keeping only the fraction spreads the hues: 0.5
      // becomes 1.118, which is kept as 0.118.
      hue += goldenRatioConjugate;
      hue -= std::floor(hue);
      QColor color;
      color.setHsvF(static_cast<float>(hue), 0.99f, 0.99f, 1.0f);
      colors.push_back(color.toRgb());
    }
    return colors;
  }

  void Color::ShuffleColors(std::vector<mitk::DataNode*> nodes)
  {
    const auto colors = GetNColors(static_cast<unsigned int>(nodes.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i)
      Apply(nodes[i], colors[i]);
  }

  void Color::Apply(mitk::DataNode* node, const QColor& color)
  {
    const float r = static_cast<float>(color.redF());
    const float g = static_cast<float>(color.greenF());
    const float b = static_cast<float>(color.blueF());
    node->SetColor(r, g, b);
    // The selected colour is overwritten only on nodes that already carry it.
    if (node->GetProperty("binaryimage.selectedcolor"))
      node->SetProperty("binaryimage.selectedcolor", mitk::ColorProperty::New(r, g, b));
  }
}
