/*
 * Tests the level window widget against an image node's "levelwindow" property. A slider drag, an
 * edited field or a preset each count as one finished change. Before the live updates the node's
 * "LevelWindowChangeEnded" bool is set to false, and afterwards to true; EndedRecorder captures
 * this through an observer on that property. The tests also cover clamping to the range, the
 * presets, refusing nodes without an image, following changes made elsewhere and fitting a level
 * window to an image that has none.
 */
#include <QmitkLevelWindowWidget.h>

#include <mitkImageWriteAccessor.h>
#include <mitkLevelWindowProperty.h>
#include <mitkProperties.h>
#include <mitkSurface.h>
#include <mitkTestingData.h>

#include <QLineEdit>
#include <QTest>

#include <itkCommand.h>

#include <gtest/gtest.h>

namespace
{
  // A float image with values from 0 to 75 in every slice and a level window over [0, 100].
  mitk::DataNode::Pointer RampImageNode()
  {
    auto image = mitk::Image::New();
    const unsigned int dims[3] = {4, 4, 4};
    image->Initialize(mitk::MakeScalarPixelType<float>(), 3, dims);
    {
      mitk::ImageWriteAccessor access(image);
      auto* p = static_cast<float*>(access.GetData());
      for (int i = 0; i < 64; ++i)
        p[i] = static_cast<float>(i % 16) * 5.0f;
    }
    auto node = mitk::test::MakeNode(image, "anat");
    mitk::LevelWindow levelWindow;
    levelWindow.SetRangeMinMax(0, 100);
    levelWindow.SetDefaultBoundaries(0, 100);
    // The bounds 25 to 75 give level 50 and window 50.
    levelWindow.SetWindowBounds(25, 75);
    node->SetProperty("levelwindow", mitk::LevelWindowProperty::New(levelWindow));
    return node;
  }

  mitk::LevelWindow NodeLevelWindow(const mitk::DataNode* node)
  {
    // Expects the property to exist and to be a LevelWindowProperty.
    return dynamic_cast<mitk::LevelWindowProperty*>(node->GetProperty("levelwindow"))->GetLevelWindow();
  }

  // Every value the node's "LevelWindowChangeEnded" took, in order.
  struct EndedRecorder
  {
    explicit EndedRecorder(mitk::DataNode* node) : node(node)
    {
      auto command = itk::SimpleMemberCommand<EndedRecorder>::New();
      command->SetCallbackFunction(this, &EndedRecorder::Record);
      // Setting the bool of the same type keeps the property object; a first set adds it.
      node->SetBoolProperty("LevelWindowChangeEnded", true);
      property = node->GetProperty("LevelWindowChangeEnded");
      // The initial true is not recorded, because the observer is added after it; the property and
      // tag are kept so the destructor detaches from the same object.
      tag = property->AddObserver(itk::ModifiedEvent(), command);
    }
    ~EndedRecorder() { property->RemoveObserver(tag); }
    void Record()
    {
      bool value = false;
      node->GetBoolProperty("LevelWindowChangeEnded", value);
      values.push_back(value);
    }
    mitk::DataNode* node;
    mitk::BaseProperty::Pointer property;
    unsigned long tag = 0;
    std::vector<bool> values;
  };
}

TEST(LevelWindowWidget, DragTogglesChangeEndedAroundTheLiveChanges)
{
  auto node = RampImageNode();
  QmitkLevelWindowWidget widget;
  widget.resize(120, 300);
  widget.show();
  widget.SetDataNode(node);
  EXPECT_TRUE(widget.isEnabled());
  EndedRecorder recorder(node);

  auto* slider = widget.GetSlider();
  const int levelY = slider->ValueToY(50);
  const int step = slider->ValueToY(40) - levelY; // pixels for 10 grey values down
  std::vector<double> seenDuringDrag;
  bool endedDuringDrag = true;
  QObject::connect(slider, &QmitkSliderLevelWindowWidget::LevelWindowChanged, [&] {
    seenDuringDrag.push_back(NodeLevelWindow(node).GetLevel());
    node->GetBoolProperty("LevelWindowChangeEnded", endedDuringDrag);
  });

  // A press at the level's y starts a level drag, and the recorder sees false at once.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, levelY));
  EXPECT_EQ(recorder.values, std::vector<bool>({false}));
  QTest::mouseMove(slider, QPoint(slider->width() / 2, levelY + step));
  QTest::mouseMove(slider, QPoint(slider->width() / 2, levelY + 2 * step));
  // Two moves of 10 grey values each give two live changes, level 50 to 40 to 30, with the window
  // kept at 50.
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, levelY + 2 * step));

  EXPECT_EQ(recorder.values, std::vector<bool>({false, true}));
  ASSERT_EQ(seenDuringDrag.size(), 2u);
  // The flag read during each live change was false; it turns true only on release.
  EXPECT_FALSE(endedDuringDrag);
  EXPECT_NEAR(seenDuringDrag[0], 40, 1.0);
  EXPECT_NEAR(NodeLevelWindow(node).GetLevel(), 30, 1.0);
  EXPECT_NEAR(NodeLevelWindow(node).GetWindow(), 50, 1e-9);
  EXPECT_NEAR(widget.GetLevelEdit()->text().toDouble(), NodeLevelWindow(node).GetLevel(), 1e-3);

  // Dragging the upper edge widens the window; dragging far past the range end stops at it.
  const int top = slider->ValueToY(NodeLevelWindow(node).GetUpperWindowBound());
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, top));
  // y = -500 lies far above the slider. The upper bound stops at the range end 100, and the lower
  // bound stays at 30 - 50 / 2 = 5.
  QTest::mouseMove(slider, QPoint(slider->width() / 2, -500));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, -500));
  EXPECT_DOUBLE_EQ(NodeLevelWindow(node).GetUpperWindowBound(), 100);
  EXPECT_NEAR(NodeLevelWindow(node).GetLowerWindowBound(), 5, 1.0);
  EXPECT_EQ(recorder.values, std::vector<bool>({false, true, false, true}));

  // A press outside the window starts no drag and changes nothing.
  const auto before = NodeLevelWindow(node);
  // The bottom row maps to a value near 0, below the window 5 to 100, so nothing changes and the
  // recorder stays at four values.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() - 1));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() - 1));
  EXPECT_EQ(NodeLevelWindow(node), before);
  EXPECT_EQ(recorder.values.size(), 4u);
}

TEST(LevelWindowWidget, FieldsAndPresetsAreFinishedChanges)
{
  auto node = RampImageNode();
  QmitkLevelWindowWidget widget;
  widget.SetDataNode(node);
  EndedRecorder recorder(node);

  widget.GetLevelEdit()->setText("60");
  widget.GetWindowEdit()->setText("20");
  // Only the window field's signal is emitted, yet both texts apply: level 60 and window 20.
  emit widget.GetWindowEdit()->editingFinished();
  EXPECT_DOUBLE_EQ(NodeLevelWindow(node).GetLevel(), 60);
  EXPECT_DOUBLE_EQ(NodeLevelWindow(node).GetWindow(), 20);
  EXPECT_EQ(recorder.values, std::vector<bool>({false, true}));

  // Unchanged or unreadable fields change nothing.
  emit widget.GetLevelEdit()->editingFinished();
  widget.GetLevelEdit()->setText("abc");
  emit widget.GetLevelEdit()->editingFinished();
  EXPECT_DOUBLE_EQ(NodeLevelWindow(node).GetLevel(), 60);
  EXPECT_EQ(widget.GetLevelEdit()->text().toDouble(), 60);
  EXPECT_EQ(recorder.values.size(), 2u);

  struct Case
  {
    const char* preset;
    double lower;
    double upper;
  };
  // "Whole range" spans the 0 to 100 range; the other two presets are expected to give 0 to 75,
  // the ramp's largest value.
  const Case cases[] = {{"Whole range", 0, 100}, {"Auto", 0, 75}, {"Default", 0, 75}};
  for (const auto& c : cases)
  {
    recorder.values.clear();
    EXPECT_TRUE(widget.ApplyPreset(c.preset));
    EXPECT_DOUBLE_EQ(NodeLevelWindow(node).GetLowerWindowBound(), c.lower) << c.preset;
    EXPECT_DOUBLE_EQ(NodeLevelWindow(node).GetUpperWindowBound(), c.upper) << c.preset;
    EXPECT_EQ(recorder.values, std::vector<bool>({false, true})) << c.preset;
  }
  EXPECT_FALSE(widget.ApplyPreset("No such preset"));
  // The preset names come in this order.
  EXPECT_EQ(QmitkLevelWindowWidget::GetPresetNames(), QStringList({"Auto", "Whole range", "Default"}));
}

TEST(LevelWindowWidget, FollowsTheNodeAndIgnoresNodesWithoutImage)
{
  auto node = RampImageNode();
  QmitkLevelWindowWidget widget;
  EXPECT_FALSE(widget.isEnabled());
  // Without a node the widget is disabled and refuses presets.
  EXPECT_FALSE(widget.ApplyPreset("Auto"));

  // A node without image is refused; the control stays disabled and sets nothing.
  auto surface = mitk::test::MakeNode(mitk::Surface::New(), "surface");
  widget.SetDataNode(surface);
  EXPECT_EQ(widget.GetDataNode(), nullptr);
  EXPECT_FALSE(widget.isEnabled());
  // A refused node keeps its properties: the flag was never created.
  EXPECT_EQ(surface->GetProperty("LevelWindowChangeEnded"), nullptr);

  // Changes made elsewhere show in the fields.
  widget.SetDataNode(node);
  auto levelWindow = NodeLevelWindow(node);
  levelWindow.SetLevelWindow(10, 4);
  // The property is changed directly, not through the widget; the fields and the slider still
  // follow it.
  dynamic_cast<mitk::LevelWindowProperty*>(node->GetProperty("levelwindow"))->SetLevelWindow(levelWindow);
  EXPECT_EQ(widget.GetLevelEdit()->text().toDouble(), 10);
  EXPECT_EQ(widget.GetWindowEdit()->text().toDouble(), 4);
  EXPECT_DOUBLE_EQ(widget.GetSlider()->GetLevelWindow().GetLevel(), 10);

  // An image node without level window gets one fitted to its values at the first change.
  auto bare = RampImageNode();
  bare->GetPropertyList()->DeleteProperty("levelwindow");
  // With no level window, the widget fits its range to the data, whose maximum is 75.
  widget.SetDataNode(bare);
  EXPECT_DOUBLE_EQ(widget.GetLevelWindow().GetRangeMax(), 75);
  EXPECT_TRUE(widget.ApplyPreset("Whole range"));
  ASSERT_NE(dynamic_cast<mitk::LevelWindowProperty*>(bare->GetProperty("levelwindow")), nullptr);
  // "Whole range" on the fitted range gives 75, not 100.
  EXPECT_DOUBLE_EQ(NodeLevelWindow(bare).GetUpperWindowBound(), 75);

  // Clearing the node disables the widget and empties its fields.
  widget.SetDataNode(nullptr);
  EXPECT_FALSE(widget.isEnabled());
  EXPECT_TRUE(widget.GetLevelEdit()->text().isEmpty());
}
