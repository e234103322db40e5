// The statistics box text of fiber nodes.
#include "FiberStatisticsText.h"

#include <OrvekFiberTestBundles.h>

#include <gtest/gtest.h>

namespace
{
  using namespace OrvekFiberTest;

  // n straight fibers along x; fiber i is 10 + i mm long.
  mitk::DataNode::Pointer Node(const char* name, int n, int visible)
  {
    // Fiber i runs from (0, i, 0) to (10 + i, i, 0), so three fibers are 10, 11 and 12 mm long.
    std::vector<Polyline> fibers;
    for (int i = 0; i < n; ++i)
      fibers.push_back(Line({0, double(i), 0}, {10.0 + i, double(i), 0}, 2));
    auto bundle = MakeBundle(fibers);
    // The first visible indices are marked visible.
    for (int i = 0; i < visible; ++i)
      bundle->m_VisibleFibers.insert(i);
    // Run after the visibility is set, so the statistics cover only the visible fibers.
    bundle->CalculateStatsUsingVisibility();
    return MakeNode(bundle, name);
  }

  std::string Text(const std::vector<mitk::DataNode::Pointer>& nodes)
  {
    // The vector of smart pointers keeps the nodes alive while the raw pointers are used.
    std::vector<const mitk::DataNode*> raw(nodes.begin(), nodes.end());
    return FiberStatisticsText(raw).toStdString();
  }
}

// "k" only for nonzero whole thousands: 2500 stays "2500", and 1000000 becomes "1000k", with no
// larger unit.
TEST(FiberStatisticsText, CountsAreShortenedOnlyForWholeThousands)
{
  const struct
  {
    unsigned long long count;
    const char* text;
  } cases[] = {{0, "0"}, {1, "1"}, {999, "999"}, {1000, "1k"}, {1234, "1234"}, {2000, "2k"},
               {2500, "2500"}, {5000, "5k"}, {20000, "20k"}, {1000000, "1000k"}};
  for (const auto& c : cases)
    EXPECT_EQ(FiberCountText(c.count).toStdString(), c.text) << c.count;
}

TEST(FiberStatisticsText, OneBlockPerVisibleBundleInOrder)
{
  const struct
  {
    int fibers;
    int visible;
    std::string countLine;
  } cases[] = {{20000, 5000, "Num. of fibers: 5k / 20k\n"},
               {1234, 1234, "Num. of fibers: 1234 / 1234\n"},
               {3, 0, "Num. of fibers: 0 / 3\n"}};
  for (const auto& c : cases)
    EXPECT_NE(Text({Node("b", c.fibers, c.visible)}).find(c.countLine), std::string::npos) << c.countLine;

  // The expected deviation of 1.0 for lengths 10, 11 and 12 implies the n − 1 divisor; dividing by
  // n would give about 0.8.
  EXPECT_EQ(Text({Node("three", 3, 3)}), "three\n"
                                         "Num. of fibers: 3 / 3\n"
                                         "Min. length:    10.0 mm\n"
                                         "Max. length:    12.0 mm\n"
                                         "Mean length:    11.0 mm\n"
                                         "Median length:  11.0 mm\n"
                                         "Std. deviation: 1.0 mm\n"
                                         "-----------------------------\n");
  // A single streamline has no deviation.
  EXPECT_NE(Text({Node("one", 1, 1)}).find("Std. deviation: \n---"), std::string::npos);

  // Hidden bundles and nodes without a bundle are left out; the others keep their order.
  auto hidden = Node("hidden", 2, 2);
  hidden->SetBoolProperty("visible", false);
  auto empty = mitk::DataNode::New();
  const std::string text = Text({Node("second", 2, 1), hidden, empty, Node("first", 2, 2)});
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_LT(text.find("second\n"), text.find("first\n"));
  // The text ends with one separator line: 29 dashes and a newline, 30 characters.
  EXPECT_EQ(text.rfind("-----------------------------\n"), text.size() - 30);
  // No nodes give empty text.
  EXPECT_TRUE(Text({}).empty());
}
