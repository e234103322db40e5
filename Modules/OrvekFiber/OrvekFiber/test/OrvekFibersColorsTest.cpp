/*
 * Tests how the fiber engine reacts to colour requests written as node properties. The requests
 * are "ColorType", "ShuffleColor" and node colours on bundles, on the tracts and ROIs category
 * nodes and on surfaces, plus level window and lookup table changes on the anatomy. Each trigger
 * is checked by the bundle's m_Coloring, the colour of its first point and the modification time
 * of its poly data. It is also checked by the trigger property returning to idle: -1 for ColorType
 * and colour, 0 for ShuffleColor. The Engine fixture supplies storage, manager, category groups
 * and helpers such as AddBundle, AddAnatomy and BundleOf.
 */
#include "OrvekFiberEngineFixture.h"
#include "OrvekFibersColors.h"

#include <mitkColorProperty.h>

#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <set>

using namespace Orvek::Fiber;
using Coloring = mitk::FilteredFiberBundle::Coloring;

namespace
{
  using Engine = OrvekFiberTest::Engine;

  std::array<float, 3> ColorOf(const mitk::DataNode* node)
  {
    // A -9 start value shows a missing colour property and cannot be mistaken for the engine's
    // idle -1.
    std::array<float, 3> rgb{-9, -9, -9};
    node->GetColor(rgb.data());
    return rgb;
  }

  int IntOf(const mitk::DataNode* node, const char* key)
  {
    // A -99 start value stays apart from both -1 and 0, the idle values the tests expect.
    int value = -99;
    node->GetIntProperty(key, value);
    return value;
  }

  // The colour of the bundle's first point.
  std::array<int, 3> FirstPointColor(const mitk::DataNode* node)
  {
    vtkUnsignedCharArray* colors = Engine::BundleOf(node)->GetFiberColors();
    // Without a colour array the result is -1 for each channel, which no real 0 to 255 colour can
    // equal.
    if (!colors)
      return {-1, -1, -1};
    const unsigned char* c = colors->GetPointer(0);
    return {c[0], c[1], c[2]};
  }

  // Every recolouring marks the poly data as modified, so comparing times before and after shows
  // whether the engine rewrote it.
  vtkMTimeType PolyDataTime(const mitk::DataNode* node) { return Engine::BundleOf(node)->GetFiberPolyData()->GetMTime(); }

  void MoveLevelWindow(mitk::DataNode* anatomy, double level)
  {
    // Each call sets a new property with window width 200, so changing the level is seen as a
    // change.
    anatomy->SetProperty("levelwindow", mitk::LevelWindowProperty::New(mitk::LevelWindow(level, 200)));
  }
} // namespace

TEST_F(Engine, AnatomyColoringFallsBackToOrientationWhenTheAnatomyGoes)
{
  auto a = AddBundle("a"), b = AddBundle("b"), c = AddBundle("c");
  auto anatomy = AddAnatomy();
  a->SetIntProperty("ColorType", Coloring::ANATOMY);
  b->SetIntProperty("ColorType", Coloring::ANATOMY);
  c->SetIntProperty("ColorType", Coloring::CURVATURE);
  ASSERT_EQ(BundleOf(a)->m_Coloring, Coloring::ANATOMY);
  ASSERT_EQ(BundleOf(b)->m_Coloring, Coloring::ANATOMY);

  // Removing the anatomy turns both anatomy-coloured bundles to ORIENTATION and updates
  // "ColorCoding". The curvature bundle is left as it is.
  m_Manager->SetAnat(nullptr, nullptr);
  EXPECT_EQ(BundleOf(a)->m_Coloring, Coloring::ORIENTATION);
  EXPECT_EQ(BundleOf(b)->m_Coloring, Coloring::ORIENTATION);
  EXPECT_EQ(IntOf(a, "ColorCoding"), Coloring::ORIENTATION);
  EXPECT_EQ(BundleOf(c)->m_Coloring, Coloring::CURVATURE) << "other codings are kept";

  // Without an anatomy an anatomy request is refused: coding and colour stay.
  c->SetColor(0.2f, 0.4f, 0.6f);
  // Setting a node colour alone switches the coding to UNIFORM.
  ASSERT_EQ(BundleOf(c)->m_Coloring, Coloring::UNIFORM);
  c->SetIntProperty("ColorType", Coloring::ANATOMY);
  EXPECT_EQ(BundleOf(c)->m_Coloring, Coloring::UNIFORM);
  // The request is reset to -1 even though it was refused.
  EXPECT_EQ(IntOf(c, "ColorType"), -1);
  EXPECT_FLOAT_EQ(ColorOf(c)[1], 0.4f);
}

// "ColorType" goes back to -1 once applied, so asking for the same coding again (after the
// colours were changed some other way) applies it again.
TEST_F(Engine, ColorTypeReturnsToIdleSoTheSameRequestAppliesAgain)
{
  auto node = AddBundle("a");
  const std::array<int, 3> painted{10, 20, 30};
  for (Coloring coding : {Coloring::ORIENTATION, Coloring::CURVATURE, Coloring::END_POINTS})
    for (int request = 0; request < 2; ++request)
    {
      SCOPED_TRACE(std::to_string(coding) + " request " + std::to_string(request));
      // Painting a known colour before each request makes even the second, identical request show
      // a visible change.
      BundleOf(node)->SetFiberColors(10, 20, 30);
      ASSERT_EQ(FirstPointColor(node), painted);
      node->SetIntProperty("ColorType", coding);
      EXPECT_EQ(BundleOf(node)->m_Coloring, coding);
      EXPECT_NE(FirstPointColor(node), painted);
      EXPECT_EQ(IntOf(node, "ColorType"), -1);
      // A non-uniform coding sets the node colour back to -1.
      EXPECT_EQ(ColorOf(node)[0], -1.0f);
    }
}

TEST_F(Engine, LevelWindowRecoloursSmallBundlesLiveAndLargeOnesWhenTheChangeEnds)
{
  auto anatomy = AddAnatomy();
  struct Case
  {
    int fibers;
    bool live;
  };
  // The boundary lies between 5000 and 5001 fibers. Up to 5000 the bundle recolours while the
  // window moves, and above that only when the change ends.
  for (const Case& c : {Case{4000, true}, Case{5000, true}, Case{5001, false}, Case{6000, false}})
  {
    SCOPED_TRACE(c.fibers);
    auto node = AddBundle("big", c.fibers);
    node->SetIntProperty("ColorType", Coloring::ANATOMY);
    // Resetting the flag to false lets the later true be seen as a change.
    anatomy->SetBoolProperty("LevelWindowChangeEnded", false);

    vtkMTimeType before = PolyDataTime(node);
    // The level becomes 53, 52, 53 and 51 for the four cases, so each case differs from the one
    // before.
    MoveLevelWindow(anatomy, 50 + c.fibers % 7);
    EXPECT_EQ(PolyDataTime(node) > before, c.live);

    before = PolyDataTime(node);
    anatomy->SetBoolProperty("LevelWindowChangeEnded", true);
    // Exactly one of the two steps recolours the bundle.
    EXPECT_EQ(PolyDataTime(node) > before, !c.live);
    // Removing the bundle keeps a single big bundle in the storage for each case.
    m_Storage->Remove(node);
  }
}

TEST_F(Engine, OnlyTheBundleColouredFromTheAnatomyFollowsItsLevelWindow)
{
  auto anatomy = AddAnatomy();
  auto a = AddBundle("a"), b = AddBundle("b");
  a->SetIntProperty("ColorType", Coloring::ANATOMY);
  b->SetIntProperty("ColorType", Coloring::ANATOMY);

  // The last bundle coloured from the anatomy follows it; switching it away stops that.
  vtkMTimeType timeA = PolyDataTime(a), timeB = PolyDataTime(b);
  // Only b, the last bundle set to ANATOMY, is rewritten.
  MoveLevelWindow(anatomy, 60);
  EXPECT_EQ(PolyDataTime(a), timeA);
  EXPECT_GT(PolyDataTime(b), timeB);

  b->SetIntProperty("ColorType", Coloring::ORIENTATION);
  const std::array<int, 3> oriented = FirstPointColor(b);
  timeB = PolyDataTime(b);
  MoveLevelWindow(anatomy, 70);
  EXPECT_EQ(PolyDataTime(b), timeB);
  // The bundle keeps its orientation colours after it is switched away.
  EXPECT_EQ(FirstPointColor(b), oriented);

  // A new anatomy takes the handlers: the old one's level window recolours nothing.
  a->SetIntProperty("ColorType", Coloring::ANATOMY);
  auto second = AddAnatomy("second");
  timeA = PolyDataTime(a);
  // Moving the first anatomy after the second is added leaves a untouched.
  MoveLevelWindow(anatomy, 80);
  EXPECT_EQ(PolyDataTime(a), timeA);
  MoveLevelWindow(second, 80);
  EXPECT_GT(PolyDataTime(a), timeA);

  // The lookup table of the anatomy recolours the bundles coloured from it.
  timeA = PolyDataTime(a);
  auto lut = mitk::LookupTable::New();
  lut->SetType(mitk::LookupTable::JET);
  // Replacing the lookup table recolours a, just as a level window change does.
  second->SetProperty("LookupTable", mitk::LookupTableProperty::New(lut));
  EXPECT_GT(PolyDataTime(a), timeA);

  // A removed bundle leaves no handler behind.
  m_Storage->Remove(a);
  // This move comes after a is removed; there is no expectation here, so the test only needs the
  // call to complete.
  MoveLevelWindow(second, 90);
}

TEST_F(Engine, TractsCategoryColourTriggersReachEveryDirectChild)
{
  auto a = AddBundle("a"), b = AddBundle("b"), c = AddBundle("c");
  mitk::DataNode* tracts = m_Groups.m_Tracts;
  auto expectIdle = [tracts] {
    EXPECT_EQ(IntOf(tracts, "ShuffleColor"), 0);
    EXPECT_EQ(ColorOf(tracts), (std::array<float, 3>{-1, -1, -1}));
    EXPECT_EQ(IntOf(tracts, "ColorType"), -1);
  };

  // Shuffling on the tracts node gives each direct child its own uniform colour.
  tracts->SetIntProperty("ShuffleColor", 1);
  std::set<std::array<int, 3>> colours;
  for (const auto& node : {a, b, c})
  {
    EXPECT_EQ(BundleOf(node)->m_Coloring, Coloring::UNIFORM);
    EXPECT_EQ(IntOf(node, "ColorType"), -1);
    EXPECT_GE(ColorOf(node)[0], 0.0f);
    colours.insert(FirstPointColor(node));
  }
  EXPECT_EQ(colours.size(), 3u);
  expectIdle();

  tracts->SetColor(0.0f, 1.0f, 0.0f);
  for (const auto& node : {a, b, c})
  {
    EXPECT_EQ(BundleOf(node)->m_Coloring, Coloring::UNIFORM);
    EXPECT_EQ(ColorOf(node), (std::array<float, 3>{0, 1, 0}));
    // The colour channel 1.0 is written as 255 in the fiber colours.
    EXPECT_EQ(FirstPointColor(node), (std::array<int, 3>{0, 255, 0}));
  }
  expectIdle();

  tracts->SetIntProperty("ColorType", Coloring::END_POINTS);
  for (const auto& node : {a, b, c})
  {
    EXPECT_EQ(BundleOf(node)->m_Coloring, Coloring::END_POINTS);
    EXPECT_EQ(ColorOf(node)[0], -1.0f);
    EXPECT_EQ(IntOf(node, "ColorType"), -1);
  }
  expectIdle();
}

TEST_F(Engine, FiberNodeColourTriggers)
{
  auto node = AddBundle("f");
  node->SetIntProperty("ColorType", Coloring::CURVATURE);
  EXPECT_EQ(BundleOf(node)->m_Coloring, Coloring::CURVATURE);
  EXPECT_EQ(ColorOf(node)[0], -1.0f);
  EXPECT_EQ(IntOf(node, "ColorType"), -1);

  node->SetColor(0.2f, 0.4f, 0.6f);
  EXPECT_EQ(BundleOf(node)->m_Coloring, Coloring::UNIFORM);
  EXPECT_EQ(ColorOf(node), (std::array<float, 3>{0.2f, 0.4f, 0.6f})) << "the colour stays on the node";
  EXPECT_EQ(IntOf(node, "ColorType"), -1);

  const std::array<int, 3> before = FirstPointColor(node);
  // 17 is not a coding the engine knows, so the colours stay but the request is still reset.
  node->SetIntProperty("ColorType", 17);
  EXPECT_EQ(FirstPointColor(node), before) << "an unknown coding changes nothing";
  EXPECT_EQ(IntOf(node, "ColorType"), -1);
}

TEST_F(Engine, ROIsShuffleRecoloursAllRegionsOrOnlyTheMasks)
{
  auto mask = Add(ImageNode("mask", true));
  auto cuboid = AddCuboid("box");
  const std::array<float, 3> red{1, 0, 0};
  for (const auto& node : {mask, cuboid})
    node->SetColor(red.data());

  // A value of 2 recolours only the image mask and leaves the cuboid red, while a value of 1 below
  // recolours both.
  m_Groups.m_ROIs->SetIntProperty("ShuffleColor", 2);
  EXPECT_NE(ColorOf(mask), red);
  EXPECT_EQ(ColorOf(cuboid), red);
  EXPECT_EQ(IntOf(m_Groups.m_ROIs, "ShuffleColor"), 0);

  for (const auto& node : {mask, cuboid})
    node->SetColor(red.data());
  m_Groups.m_ROIs->SetIntProperty("ShuffleColor", 1);
  EXPECT_NE(ColorOf(mask), red);
  EXPECT_NE(ColorOf(cuboid), red);
  EXPECT_EQ(IntOf(m_Groups.m_ROIs, "ShuffleColor"), 0);
}

TEST_F(Engine, CutNodeTakesTheColoringOfItsSource)
{
  auto box = AddCuboid("box");
  struct Case
  {
    Coloring coloring;
    bool uniform;
  };
  for (const Case& c : {Case{Coloring::UNIFORM, true}, Case{Coloring::ORIENTATION, false}})
  {
    auto source = AddBundle("src");
    if (c.uniform)
      source->SetColor(0.0f, 0.0f, 1.0f);
    // The box is marked as the cutting object before the cut is requested on the source, and the
    // engine names the result "src cut".
    box->SetBoolProperty("CutWithMeSenpai!", true);
    source->SetStringProperty("Cut", "Inside");
    auto cut = m_Storage->GetNamedNode("src cut");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(BundleOf(cut)->m_Coloring, c.coloring);
    if (c.uniform)
    {
      EXPECT_EQ(FirstPointColor(cut), (std::array<int, 3>{0, 0, 255}));
    }
    // Removing both nodes lets the next case find a freshly made "src cut".
    m_Storage->Remove(cut);
    m_Storage->Remove(source);
  }
}

TEST_F(Engine, SurfaceColourTurnsScalarColoursOff)
{
  auto surfaceNode = OrvekFiberTest::MakeNode(mitk::Surface::New(), "surface");
  surfaceNode->SetColor(1.0f, 1.0f, 1.0f);
  auto surface = Add(surfaceNode);
  surface->SetBoolProperty("scalar visibility", true);
  surface->SetIntProperty("ColorType", 2);
  // Setting a colour after scalar visibility was turned on switches it off again and resets
  // ColorType.
  surface->SetColor(0.5f, 0.5f, 0.5f);
  bool scalars = true;
  surface->GetBoolProperty("scalar visibility", scalars);
  EXPECT_FALSE(scalars);
  EXPECT_EQ(IntOf(surface, "ColorType"), -1);
}

TEST(OrvekFibersColors, InitialColorOfTheColourDialog)
{
  auto plain = mitk::DataNode::New();
  auto none = mitk::DataNode::New();
  none->SetColor(-1.0f, -1.0f, -1.0f);
  auto set = mitk::DataNode::New();
  set->SetColor(0.2f, 0.4f, 0.6f);
  auto reference = mitk::DataNode::New();
  reference->SetProperty("uniformColor", mitk::ColorProperty::New(0.0f, 1.0f, 0.0f));

  struct Case
  {
    const mitk::DataNode* node;
    const mitk::DataNode* reference;
    QColor expected;
  };
  // Without a reference, no colour or a -1 colour gives white and a set colour is returned. A
  // reference only takes effect through its "uniformColor" when the node has no colour.
  for (const Case& c : {Case{plain, nullptr, Qt::white}, Case{none, nullptr, Qt::white},
                        Case{set, nullptr, QColor::fromRgbF(0.2f, 0.4f, 0.6f)},
                        Case{set, plain.GetPointer(), QColor::fromRgbF(0.2f, 0.4f, 0.6f)},
                        Case{none, reference.GetPointer(), QColor::fromRgbF(0, 1, 0)}})
  {
    const QColor color = c.reference ? GetInitialColor(c.node, c.reference) : GetInitialColor(c.node);
    EXPECT_EQ(color, c.expected) << color.name().toStdString();
  }
}
