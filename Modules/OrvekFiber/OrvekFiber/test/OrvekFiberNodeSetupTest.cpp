// Node setup defaults and merging of visible fibers, without rendering.
#include "Mappers2DSettingsWidget.h"
#include "MitkFiberMapper2D.h"
#include "MitkFiberMapper3D.h"
#include "OrvekFiberNodeSetup.h"
#include "OrvekFiberTestBundles.h"

#include <mitkBaseRenderer.h>
#include <mitkClippingProperty.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <vtkPolyData.h>

#include <gtest/gtest.h>

using namespace Orvek::Fiber;
using namespace OrvekFiberTest;

namespace
{
  // Answers the next modal box and returns its text.
  class BoxAnswer
  {
  public:
    // The zero-delay timer fires once an event loop runs, which is the modal box's own loop when
    // Union shows one, so the object must exist before the call. It records title and text, then
    // accepts the box so the call returns; with no modal widget both strings stay empty.
    BoxAnswer()
    {
      QTimer::singleShot(0, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
          m_Title = box->windowTitle();
          m_Text = box->text();
          box->accept();
        }
      });
    }
    QString m_Title, m_Text;
  };

  // Fiber i runs along x from (0, y + i, 0) to (10, y + i, 0) with 3 + i points; the visible set
  // is assigned as given, without filtering.
  mitk::FilteredFiberBundle::Pointer Bundle(int fibers, double y, QSet<long long> visible)
  {
    std::vector<Polyline> lines;
    for (int i = 0; i < fibers; ++i)
      lines.push_back(Line({0, y + i, 0}, {10, y + i, 0}, 3 + i));
    auto bundle = MakeBundle(lines);
    bundle->m_VisibleFibers = visible;
    return bundle;
  }
}

TEST(OrvekFiberNodeSetup, GivesTheEngineDefaultsWithoutOverwritingAndSharesTheIndexData)
{
  auto bundle = Bundle(2, 0, {0, 1});
  auto node = MakeNode(bundle, "fibers");
  // Preset values: after setup the opacity of 0.5 is kept, while pickable ends up false and
  // visibility true.
  node->SetFloatProperty("opacity", 0.5f);
  node->SetVisibility(false);
  node->SetBoolProperty("pickable", true);
  FiberNodeMap nodes;
  FiberNodeData& entry = nodes[node.GetPointer()];
  SetupNodeDataAndMappers(node, bundle, entry);

  bool flag = true;
  EXPECT_TRUE(node->GetBoolProperty("pickable", flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(node->GetBoolProperty("Fiber2DfadeEFX", flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(node->GetBoolProperty("visible", flag));
  EXPECT_TRUE(flag);
  float opacity = 0;
  EXPECT_TRUE(node->GetFloatProperty("opacity", opacity));
  EXPECT_FLOAT_EQ(opacity, 0.5f);

  struct FloatDefault
  {
    const char* key;
    float value;
  };
  for (const FloatDefault& d : {FloatDefault{"shape.tuberadius", 0.0f}, FloatDefault{"shape.ribbonwidth", 0.0f},
                                FloatDefault{"light.ambient", 0.05f}, FloatDefault{"light.diffuse", 0.9f},
                                FloatDefault{"light.specular", 1.0f}, FloatDefault{"light.specularpower", 16.0f}})
  {
    float value = -1;
    EXPECT_TRUE(node->GetFloatProperty(d.key, value)) << d.key;
    EXPECT_FLOAT_EQ(value, d.value) << d.key;
  }
  int value = 0;
  EXPECT_TRUE(node->GetIntProperty("shape.linewidth", value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(node->GetIntProperty("shape.tubesides", value));
  EXPECT_EQ(value, 15);
  EXPECT_TRUE(node->GetIntProperty("3DClippingPlaneId", value));
  EXPECT_EQ(value, -1);
  auto* clipping = dynamic_cast<mitk::ClippingProperty*>(node->GetProperty("3DClipping"));
  ASSERT_NE(clipping, nullptr);
  // A zero normal, which the pixel tests show clips nothing.
  EXPECT_EQ(clipping->GetNormal().GetSquaredNorm(), 0.0);

  // The shared index data holds the bundle; both mappers are registered on the node and read the
  // same index data object.
  EXPECT_EQ(entry.m_MapperData->m_Bundle.GetPointer(), bundle.GetPointer());
  auto* mapper3D = dynamic_cast<mitk::MitkFiberMapper3D*>(entry.m_Mapper3D.GetPointer());
  ASSERT_NE(mapper3D, nullptr);
  EXPECT_EQ(node->GetMapper(mitk::BaseRenderer::Standard3D), mapper3D);
  EXPECT_EQ(mapper3D->GetFiberMapperData(), entry.m_MapperData.get());
  auto* mapper2D = dynamic_cast<mitk::MitkFiberMapper2D*>(entry.m_Mapper2D.GetPointer());
  ASSERT_NE(mapper2D, nullptr);
  EXPECT_EQ(node->GetMapper(mitk::BaseRenderer::Standard2D), mapper2D);
  EXPECT_EQ(mapper2D->GetFiberMapperData(), entry.m_MapperData.get());
  // Without a 2D settings widget the slab half-width is 0.5.
  float thickness = 0;
  EXPECT_TRUE(node->GetFloatProperty("Fiber2DSliceThickness", thickness));
  EXPECT_FLOAT_EQ(thickness, 0.5f);

  // A second setup replaces the mappers by new ones over the same index data.
  mitk::Mapper::Pointer first = entry.m_Mapper3D;
  mitk::Mapper::Pointer first2D = entry.m_Mapper2D;
  // Running setup again creates new mapper objects, registers them on the node and points them at
  // the existing index data.
  SetupNodeDataAndMappers(node, bundle, entry);
  EXPECT_NE(entry.m_Mapper3D, first);
  EXPECT_NE(entry.m_Mapper2D, first2D);
  EXPECT_EQ(node->GetMapper(mitk::BaseRenderer::Standard2D), entry.m_Mapper2D.GetPointer());
  EXPECT_EQ(static_cast<mitk::MitkFiberMapper2D*>(entry.m_Mapper2D.GetPointer())->GetFiberMapperData(),
            entry.m_MapperData.get());
  EXPECT_EQ(node->GetMapper(mitk::BaseRenderer::Standard3D), entry.m_Mapper3D.GetPointer());
  EXPECT_EQ(static_cast<mitk::MitkFiberMapper3D*>(entry.m_Mapper3D.GetPointer())->GetFiberMapperData(),
            entry.m_MapperData.get());
}

TEST(OrvekFiberNodeSetup, TakesTheSlabHalfWidthOfTheLastSettingsWidget)
{
  auto bundle = Bundle(1, 0, {0});
  auto node = MakeNode(bundle, "fibers");
  node->SetFloatProperty("Fiber2DSliceThickness", 3.0f);
  FiberNodeMap nodes;
  {
    // The widget exists only during setup; the 0.75 it shows replaces the preset 3.0 and stays
    // after the widget is gone.
    Mappers2DSettingsWidget widget;
    widget.m_Controls.spnThickness->setValue(0.75);
    SetupNodeDataAndMappers(node, bundle, nodes[node.GetPointer()]);
  }
  float thickness = 0;
  EXPECT_TRUE(node->GetFloatProperty("Fiber2DSliceThickness", thickness));
  EXPECT_FLOAT_EQ(thickness, 0.75f);
}

TEST(OrvekFiberNodeSetup, UnionMergesTheVisibleFibersOfTheVisibleNodesInListOrder)
{
  // a has fibers of 3, 4 and 5 points with 0 and 2 visible, giving 3 + 5 points; b is hidden and
  // skipped; c's visible fiber 1 adds 4, so 12 points in three fibers.
  auto first = Bundle(3, 0, {0, 2});   // fibers of 3 and 5 points
  auto hidden = Bundle(2, 10, {0, 1});
  auto last = Bundle(2, 20, {1});      // one fiber of 4 points
  auto a = MakeNode(first, "a");
  auto b = MakeNode(hidden, "b");
  b->SetVisibility(false);
  auto c = MakeNode(last, "c");

  auto merged = Union(QList<mitk::DataNode::Pointer>{a, b, c});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->GetNumFibers(), 3u);
  EXPECT_EQ(merged->GetNumberOfPoints(), 3u + 5u + 4u);
  double p[3];
  // Point 0 is a's fiber 0 at y = 0, point 3 starts a's fiber 2 at y = 2, and point 8 starts c's
  // fiber 1 at y = 21.
  merged->GetFiberPolyData()->GetPoint(0, p);
  EXPECT_DOUBLE_EQ(p[1], 0.0);
  merged->GetFiberPolyData()->GetPoint(3, p);
  EXPECT_DOUBLE_EQ(p[1], 2.0);
  merged->GetFiberPolyData()->GetPoint(8, p);
  EXPECT_DOUBLE_EQ(p[1], 21.0);
}

TEST(OrvekFiberNodeSetup, UnionPassesColoursUnlessAllAreColouredByOrientation)
{
  struct Case
  {
    const char* name;
    mitk::FilteredFiberBundle::Coloring first, second;
    bool custom;
  };
  using C = mitk::FilteredFiberBundle;
  // The result drops custom colours only when both inputs are coloured by orientation.
  for (const Case& c : {Case{"both by orientation", C::ORIENTATION, C::ORIENTATION, false},
                        Case{"orientation and uniform", C::ORIENTATION, C::UNIFORM, true},
                        Case{"both uniform", C::UNIFORM, C::UNIFORM, true}})
  {
    SCOPED_TRACE(c.name);
    auto one = Bundle(1, 0, {0});
    auto two = Bundle(1, 5, {0});
    if (c.first == C::UNIFORM)
      one->SetFiberColors(255, 0, 0);
    if (c.second == C::UNIFORM)
      two->SetFiberColors(0, 255, 0);
    one->m_Coloring = c.first;
    two->m_Coloring = c.second;
    auto merged = Union(std::vector<const mitk::DataNode*>{MakeNode(one, "one"), MakeNode(two, "two")});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->m_Coloring == C::CUSTOM, c.custom);
    if (c.custom)
    {
      // Colours follow the points: fiber one's first point keeps its colour.
      unsigned char rgba[4];
      merged->GetFiberColors()->GetTypedTuple(0, rgba);
      // A uniform first bundle gives red 255; otherwise the expected value is the first component
      // of that bundle's own colour array.
      EXPECT_EQ(rgba[0], c.first == C::UNIFORM ? 255 : one->GetFiberColors()->GetValue(0));
    }
  }
}

TEST(OrvekFiberNodeSetup, UnionWithoutVisibleFibersTellsTheUserAndReturnsNull)
{
  auto empty = Bundle(2, 0, {});
  auto hidden = Bundle(2, 0, {0, 1});
  auto emptyNode = MakeNode(empty, "empty");
  auto hiddenNode = MakeNode(hidden, "hidden");
  hiddenNode->SetVisibility(false);
  // One list whose nodes show no visible fiber and one empty list; each must show the message and
  // return null.
  for (const auto& nodes : {std::vector<const mitk::DataNode*>{emptyNode, hiddenNode},
                            std::vector<const mitk::DataNode*>{}})
  {
    BoxAnswer answer;
    EXPECT_FALSE(Union(nodes));
    EXPECT_EQ(answer.m_Title, "Dadez Evuziduz");
    EXPECT_EQ(answer.m_Text, "There's no visible fiber on the screen.");
  }
}
