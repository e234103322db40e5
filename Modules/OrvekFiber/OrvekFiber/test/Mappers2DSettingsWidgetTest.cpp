/*
 * Tests the 2D fiber settings widget with gtest, using four renderers created without a window,
 * the last of them set to 3D. Fiber nodes are registered through FiberNodeMap instances whose
 * nodes the fixture keeps alive. The tests read the thickness and per-renderer visibility
 * properties back from those nodes. The cases cover the form as built, spin box rescaling from the
 * anatomy spacing, the two-way link between slider and spin box, the 2D toggle, and the static
 * helpers that use the last widget constructed.
 */
#include "Mappers2DSettingsWidget.h"
#include "mitkPeakImageMapper2D.h"

#include <mitkBaseRenderer.h>
#include <mitkDataNode.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkImage.h>
#include <mitkSliceNavigationController.h>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using Orvek::Fiber::FiberNodeData;
using Orvek::Fiber::FiberNodeMap;
using Orvek::Fiber::Mappers2DSettingsWidget;

namespace
{
  // The standard editor's four renderers, without a screen.
  class Mappers2DSettings : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      for (int i = 0; i < 4; ++i)
      {
        // Index 3 gets the 3D mapper ID, so it serves as the renderer the toggle must leave alone.
        m_Renderers[i] = mitk::BaseRenderer::New(("stdmulti.widget" + std::to_string(i)).c_str());
        if (i == 3)
          m_Renderers[i]->SetMapperID(mitk::BaseRenderer::Standard3D);
      }
    }

    mitk::DataNode* AddFiberNode(FiberNodeMap& nodes, const char* name, bool withMapper = true)
    {
      auto node = mitk::DataNode::New();
      node->SetName(name);
      auto bundle = mitk::FilteredFiberBundle::New();
      node->SetData(bundle);
      // The map holds raw node pointers, so the fixture keeps each node alive for the whole test.
      m_Kept.push_back(node);
      // operator[] inserts a default entry; without a 2D mapper the widget still sets visibility
      // but does not request a 2D update.
      FiberNodeData& entry = nodes[node.GetPointer()];
      if (withMapper)
        entry.m_Mapper2D = mitk::PeakImageMapper2D::New();  // any 2D mapper
      return node;
    }

    static float Thickness(const mitk::DataNode* node)
    {
      // -1 marks a missing property and cannot be confused with any thickness the widget writes.
      float value = -1;
      node->GetFloatProperty("Fiber2DSliceThickness", value);
      return value;
    }

    bool VisibleIn(const mitk::DataNode* node, int renderer) const
    {
      // Starts as true, so a node with no visible property at all reads as visible.
      bool visible = true;
      node->GetBoolProperty("visible", visible, m_Renderers[renderer]);
      return visible;
    }

    mitk::BaseRenderer::Pointer m_Renderers[4];
    std::vector<mitk::DataNode::Pointer> m_Kept;
  };

  mitk::Image::Pointer AnatomyWithSpacing(double x)
  {
    auto image = mitk::Image::New();
    // A 2×2×2 unsigned char volume is enough to carry a geometry; only the x spacing is set, and
    // the other axes stay at 1.
    const unsigned int dims[3] = {2, 2, 2};
    image->Initialize(mitk::MakePixelType<unsigned char>(), 3, dims);
    mitk::Vector3D spacing(1.0);
    spacing[0] = x;
    image->GetGeometry(0)->SetSpacing(spacing);
    return image;
  }
}

TEST_F(Mappers2DSettings, FormAsBuilt)
{
  Mappers2DSettingsWidget widget;
  EXPECT_EQ(widget.objectName(), "Mappers2DSettingsWidget");
  EXPECT_EQ(widget.windowTitle(), "Form");
  EXPECT_TRUE(widget.m_Controls.btn2D->isCheckable());
  EXPECT_FALSE(widget.m_Controls.btn2D->isChecked());
  EXPECT_EQ(widget.m_Controls.btn2D->text(), "2D");
  EXPECT_EQ(widget.m_Controls.btn2D->shortcut(), QKeySequence("Ctrl+2"));
  EXPECT_EQ(widget.m_Controls.btn2D->toolTip(), "Toggle fiber display on 2D view");
  EXPECT_EQ(widget.m_Controls.label->text(), "Thickness");
  EXPECT_EQ(widget.m_Controls.sldThickness->minimum(), 1);
  EXPECT_EQ(widget.m_Controls.sldThickness->maximum(), 80);
  EXPECT_EQ(widget.m_Controls.sldThickness->value(), 20);
  EXPECT_EQ(widget.m_Controls.sldThickness->toolTip(), "Thickness of the 2D intersected fibers");
  // These are the form's own values: no spacing has been applied yet, so the spin box does not yet
  // equal slider × unit / 40.
  EXPECT_EQ(widget.m_Controls.spnThickness->value(), 1.0);
  EXPECT_EQ(widget.m_Controls.spnThickness->suffix(), "mm");
  EXPECT_DOUBLE_EQ(widget.m_Controls.spnThickness->singleStep(), 0.1);
}

TEST_F(Mappers2DSettings, SpinBoxFollowsTheAnatomySpacing)
{
  Mappers2DSettingsWidget widget;
  QDoubleSpinBox* spin = widget.m_Controls.spnThickness;

  // Without anatomy: slider 20 is 0.5 mm, range 1/40 to 2 mm (Qt rounds the minimum to the
  // two decimals shown), step 0.05.
  widget.SetAnatGeometry(nullptr);
  EXPECT_DOUBLE_EQ(spin->value(), 0.5);
  EXPECT_NEAR(spin->minimum(), 0.025, 0.0051);
  EXPECT_DOUBLE_EQ(spin->maximum(), 2.0);
  EXPECT_DOUBLE_EQ(spin->singleStep(), 0.05);
  EXPECT_EQ(spin->decimals(), 2);

  struct Case { double spacing; int decimals; double value; };
  // Spacing 0.3 gives step 0.0075 < 0.01, so 3 decimals and value 20 × 0.0075 = 0.15; 0.4 gives
  // step 0.01, so 2 decimals and value 0.2; 2.0 gives value 1.0 and maximum 4.
  const Case cases[] = {{0.3, 3, 0.15}, {0.4, 2, 0.2}, {2.0, 2, 1.0}};
  for (const Case& c : cases)
  {
    auto anatomy = AnatomyWithSpacing(c.spacing);
    widget.SetAnatGeometry(anatomy->GetGeometry(0));
    EXPECT_EQ(spin->decimals(), c.decimals) << c.spacing;
    EXPECT_NEAR(spin->value(), c.value, 1e-9) << c.spacing;
    EXPECT_NEAR(spin->maximum(), 80 * c.spacing / 40, 1e-9) << c.spacing;
    // The slider stays at 20 because its signals are blocked during rescaling.
    EXPECT_EQ(widget.m_Controls.sldThickness->value(), 20) << c.spacing;
  }
  widget.SetAnatGeometry(nullptr);
}

TEST_F(Mappers2DSettings, SliderAndSpinBoxDriveEachOtherAndTheNodes)
{
  FiberNodeMap nodes;
  mitk::DataNode* node = AddFiberNode(nodes, "fibers");
  Mappers2DSettingsWidget widget;
  widget.SetAnatGeometry(nullptr);
  widget.AddNodes(&nodes);

  // Typing 0.51 moves the slider to 20 (truncated) while the nodes get 0.51.
  widget.m_Controls.spnThickness->setValue(0.51);
  EXPECT_EQ(widget.m_Controls.sldThickness->value(), 20);
  EXPECT_FLOAT_EQ(Thickness(node), 0.51f);

  widget.m_Controls.sldThickness->setValue(30);
  // Slider 30 at unit 1 gives 30 / 40 = 0.75 mm, which reaches the node through Modified.
  EXPECT_DOUBLE_EQ(widget.m_Controls.spnThickness->value(), 0.75);
  EXPECT_FLOAT_EQ(Thickness(node), 0.75f);

  // The 2D stamp of a bundle drawn by a 2D mapper moves, so the mapper regenerates.
  auto* bundle = dynamic_cast<mitk::FiberBundle*>(node->GetData());
  const auto before = bundle->GetUpdateTime2D().GetMTime();
  widget.m_Controls.sldThickness->setValue(31);
  EXPECT_GT(bundle->GetUpdateTime2D().GetMTime(), before);
}

TEST_F(Mappers2DSettings, ToggleShowsRegisteredNodesInThe2DViewsOnly)
{
  FiberNodeMap manager, tracking, other;
  mitk::DataNode* a = AddFiberNode(manager, "a");
  mitk::DataNode* b = AddFiberNode(tracking, "b", false);
  mitk::DataNode* c = AddFiberNode(other, "c");
  Mappers2DSettingsWidget widget;
  widget.AddNodes(&manager);
  widget.AddNodes(&tracking);
  widget.AddNodes(&other);
  widget.AddNodes(&other);  // registered once
  widget.RemoveNodes(&other);
  // A second removal of a map that is no longer registered must be harmless.
  widget.RemoveNodes(&other);

  // The click toggles the button, and its signal calls Modified(true).
  QTest::mouseClick(widget.m_Controls.btn2D, Qt::LeftButton);
  EXPECT_TRUE(widget.m_Controls.btn2D->isChecked());
  for (mitk::DataNode* node : {a, b})
  {
    for (int r = 0; r < 3; ++r)
      EXPECT_TRUE(VisibleIn(node, r)) << node->GetName() << " " << r;
    // Renderer 3 gets no property of its own and so resolves to the global one.
    EXPECT_EQ(node->GetProperty("visible", m_Renderers[3]), node->GetProperty("visible"));
    EXPECT_EQ(node->GetProperty("visible"), nullptr);  // the global visibility is untouched
  }
  // c was removed before the click, so no renderer property was written on it.
  EXPECT_EQ(c->GetProperty("visible", m_Renderers[0]), nullptr);

  // Calling Modified directly also unchecks the button, with the button's signal blocked.
  widget.Modified(false);
  EXPECT_FALSE(widget.m_Controls.btn2D->isChecked());
  for (int r = 0; r < 3; ++r)
    EXPECT_FALSE(VisibleIn(a, r));
}

TEST_F(Mappers2DSettings, StaticsUseTheLastWidgetBuilt)
{
  // No widget exists yet, so the statics use their fallbacks: 0.5 mm and no visibility change.
  auto node = mitk::DataNode::New();
  Mappers2DSettingsWidget::SetFiberThickness(node);
  EXPECT_FLOAT_EQ(Thickness(node), 0.5f);
  Mappers2DSettingsWidget::SetVisibility(node);
  EXPECT_EQ(node->GetProperty("visible", m_Renderers[0]), nullptr);

  auto first = std::make_unique<Mappers2DSettingsWidget>();
  {
    Mappers2DSettingsWidget second;
    EXPECT_EQ(Mappers2DSettingsWidget::Instance, &second);
    // Both changes run Modified with no registered maps, so only the controls change.
    second.m_Controls.spnThickness->setValue(1.25);
    second.m_Controls.btn2D->setChecked(true);
    Mappers2DSettingsWidget::SetFiberThickness(node);
    Mappers2DSettingsWidget::SetVisibility(node);
    EXPECT_FLOAT_EQ(Thickness(node), 1.25f);
    for (int r = 0; r < 3; ++r)
      EXPECT_TRUE(VisibleIn(node, r));
    EXPECT_EQ(node->GetProperty("visible", m_Renderers[3]), nullptr);
  }
  // The instance was destroyed: the older widget does not come back.
  EXPECT_EQ(Mappers2DSettingsWidget::Instance, nullptr);
  Mappers2DSettingsWidget::SetFiberThickness(node);
  EXPECT_FLOAT_EQ(Thickness(node), 0.5f);

  // Destroying a widget that is not the instance leaves the instance alone.
  Mappers2DSettingsWidget third;
  // first is older than third, so its destructor leaves Instance pointing at third.
  first.reset();
  EXPECT_EQ(Mappers2DSettingsWidget::Instance, &third);
}
