/*
 * Tests Orvek::Color. Hues start from a fraction drawn from the shared static generator and step
 * by 0.618033988749895, wrapped into [0, 1), with saturation and value 0.99 and full alpha. Every
 * call reseeds the generator with a value from 0 to 999. The tests also cover writing a QColor
 * into a node's colour properties and colouring a list of nodes in order.
 */
#include "OrvekColor.h"
#include "OrvekTestData.h"

#include <mitkColorProperty.h>

#include <gtest/gtest.h>

#include <cmath>

using OrvekTest::MakeNode;

namespace
{
  double HueOf(const QColor& c) { return c.hsvHueF(); }

  // Distance on the hue circle, where 0 and 1 meet: 0.95 and 0.05 are 0.1 apart, not 0.9.
  double CircularDistance(double a, double b)
  {
    double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
  }

  // A missing colour property yields -5 in every channel, a value outside the colour range, so
  // range checks catch it.
  mitk::Color ColorOf(const mitk::DataNode* node, const char* key)
  {
    auto* p = dynamic_cast<mitk::ColorProperty*>(node->GetProperty(key));
    return p ? p->GetColor() : mitk::Color(-5.0f);
  }
}

// Runs first in this program (gtest keeps declaration order within one file and this file
// is the only one that draws colours).
TEST(OrvekColor, FirstCallStartsFromSeed15AndEveryCallReseeds)
{
  // The first draw of a generator seeded 15.
  QRandomGenerator reference(15);
  const double start = reference.generateDouble();
  const auto first = Orvek::Color::GetNColors(3);
  ASSERT_EQ(first.size(), 3u);
  double expected = start;
  for (const QColor& c : first)
  {
    expected += 0.618033988749895;
    // Subtracting the floor keeps the fractional part: 0.9 + 0.618 = 1.518 becomes 0.518.
    expected -= std::floor(expected);
    QColor e;
    e.setHsvF(static_cast<float>(expected), 0.99f, 0.99f, 1.0f);
    EXPECT_EQ(c.spec(), QColor::Rgb);
    EXPECT_EQ(c.rgba(), e.toRgb().rgba());
  }

  // The generator has been reseeded with a value from 0 to 999.
  const quint64 next = Orvek::Color::generator.generate64();
  bool found = false;
  // Finding one seed in the range whose first 64-bit draw matches shows that the reseed came from
  // that range.
  for (quint32 ms = 0; ms < 1000 && !found; ++ms)
    found = QRandomGenerator(ms).generate64() == next;
  EXPECT_TRUE(found);

  // An empty request still draws and reseeds.
  QRandomGenerator before = Orvek::Color::generator;
  EXPECT_TRUE(Orvek::Color::GetNColors(0).empty());
  EXPECT_NE(Orvek::Color::generator, before);
}

TEST(OrvekColor, HuesFollowTheGoldenRatio)
{
  const auto colors = Orvek::Color::GetNColors(12);
  ASSERT_EQ(colors.size(), 12u);
  for (std::size_t i = 0; i < colors.size(); ++i)
  {
    const QColor hsv = colors[i].toHsv();
    EXPECT_NEAR(hsv.saturationF(), 0.99, 0.005);
    EXPECT_NEAR(hsv.valueF(), 0.99, 0.005);
    EXPECT_EQ(colors[i].alpha(), 255);
    if (i > 0)
    {
      // Taking the difference mod 1 lets a wrap from 0.9 to 0.518 still read as 0.618; the
      // tolerance absorbs 8-bit RGB rounding.
      double step = HueOf(hsv) - HueOf(colors[i - 1].toHsv());
      step -= std::floor(step);
      EXPECT_NEAR(step, 0.618033988749895, 0.002) << i;
    }
    // Every pair of colours stays more than 0.02 apart on the hue circle.
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_GT(CircularDistance(HueOf(colors[i].toHsv()), HueOf(colors[j].toHsv())), 0.02) << i << " " << j;
  }
}

TEST(OrvekColor, EveryCallStartsFromTheStateTheLastOneLeft)
{
  for (int call = 0; call < 3; ++call)
  {
    // A copy of the current state predicts the start hue of the next call.
    QRandomGenerator state = Orvek::Color::generator;
    double hue = state.generateDouble();
    const auto colors = Orvek::Color::GetNColors(4);
    for (const QColor& c : colors)
    {
      hue += 0.618033988749895;
      hue -= std::floor(hue);
      QColor e;
      e.setHsvF(static_cast<float>(hue), 0.99f, 0.99f, 1.0f);
      EXPECT_EQ(c.rgba(), e.toRgb().rgba()) << "call " << call;
    }
  }
}

TEST(OrvekColor, ApplyWritesColorAndTheSelectedColorWhenPresent)
{
  auto binary = MakeNode("mask");
  binary->SetProperty("binaryimage.selectedcolor", mitk::ColorProperty::New(0.0f, 0.0f, 0.0f));
  auto onData = OrvekTest::Cuboid::New();
  onData->SetProperty("binaryimage.selectedcolor", mitk::ColorProperty::New(0.0f, 0.0f, 0.0f));
  auto dataOnly = MakeNode("dataOnly", onData);
  auto fiber = MakeNode("fiber");

  // 51/255 = 0.2, 102/255 = 0.4 and 255/255 = 1.0; the alpha of 10 plays no part in the colour
  // property.
  const QColor color(51, 102, 255, 10);
  for (auto* node : {binary.GetPointer(), dataOnly.GetPointer(), fiber.GetPointer()})
  {
    Orvek::Color::Apply(node, color);
    const mitk::Color c = ColorOf(node, "color");
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_FLOAT_EQ(c[1], 0.4f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
  }
  // selectedcolor is updated on the node's own list whether it existed on the node or only on its
  // data; fiber, which had none, gets none.
  for (auto* node : {binary.GetPointer(), dataOnly.GetPointer()})
  {
    auto* own = dynamic_cast<mitk::ColorProperty*>(node->GetPropertyList()->GetProperty("binaryimage.selectedcolor"));
    ASSERT_NE(own, nullptr) << node->GetName();
    EXPECT_FLOAT_EQ(own->GetColor()[1], 0.4f);
  }
  EXPECT_EQ(fiber->GetProperty("binaryimage.selectedcolor"), nullptr);
}

TEST(OrvekColor, ShuffleColorsGivesNodeIColorI)
{
  // An empty list is accepted.
  Orvek::Color::ShuffleColors({});

  auto a = MakeNode("a");
  auto b = MakeNode("b");
  auto c = MakeNode("c");
  Orvek::Color::ShuffleColors({a, b, c});
  std::vector<double> hues;
  for (auto* node : {a.GetPointer(), b.GetPointer(), c.GetPointer()})
  {
    const mitk::Color rgb = ColorOf(node, "color");
    ASSERT_GE(rgb[0], 0.0f) << node->GetName();
    hues.push_back(QColor::fromRgbF(rgb[0], rgb[1], rgb[2]).hsvHueF());
  }
  for (std::size_t i = 1; i < hues.size(); ++i)
  {
    double step = hues[i] - hues[i - 1];
    step -= std::floor(step);
    EXPECT_NEAR(step, 0.618033988749895, 0.003);
  }
}
