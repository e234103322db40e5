// The render windows show what the entries change without anything else asking for a frame: no
// pointer over a window, no forced render. Each case runs in a workbench with the data manager,
// the standard display and the fiber analysis view, as the program does.
#include <OrvekActiveROIsDialogBox.h>
#include <OrvekFiberTestBundles.h>
#include <QmitkDataStorageComboBox.h>
#include <QmitkRenderWindow.h>
#include <QmitkStdMultiWidgetEditor.h>
#include <QmitkTestingGTest.h>
#include <QmitkTestingWorkbench.h>
#include <mitkImage.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTableProperty.h>
#include <mitkRenderingManager.h>
#include <mitkTestingVtkData.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace QmitkTesting;
using namespace OrvekFiberTest;

namespace
{
  // Both ShowView and RunWorkbench take this id: the workbench starts the view's plugin, and each
  // case then opens the view on the page.
  const QString ViewId = "org.orvek.views.rizizorudoverurid";

  // Runs the event loop for a while: what was requested is drawn, nothing is forced.
  void Settle(int milliseconds = 400)
  {
    // processEvents returns once it has worked for at most 20 ms, so the loop looks at the clock
    // often and stops soon after the limit. Renders that were only requested get their turn in one
    // of these passes.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // The frame the window shows now, read back without drawing a new one.
  QImage ShownFrame(QmitkRenderWindow* window)
  {
    // The GL calls below need the window's context to be current, and they read its default
    // framebuffer object, not framebuffer 0.
    window->makeCurrent();
    // The framebuffer has device pixels. A 300 by 200 window at ratio 2 gives a 600 by 400 frame,
    // the same size that grabFramebuffer returns.
    const qreal ratio = window->devicePixelRatioF();
    QImage frame(static_cast<int>(window->width() * ratio), static_cast<int>(window->height() * ratio),
                 QImage::Format_RGBA8888);
    QOpenGLFunctions* gl = window->context()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, window->defaultFramebufferObject());
    // Format_RGBA8888 stores bytes in the same order as GL_RGBA with GL_UNSIGNED_BYTE, so the
    // pixels land straight in the image.
    gl->glReadPixels(0, 0, frame.width(), frame.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    window->doneCurrent();
    // glReadPixels returns the bottom row first, so the image is flipped. It is then converted to
    // RGB32 so that DifferentPixels compares it like for like with grabFramebuffer's image.
    return frame.mirrored().convertToFormat(QImage::Format_RGB32);
  }

  int DifferentPixels(const QImage& a, const QImage& b)
  {
    // Frames of different sizes count as entirely different: every pixel of a. A window that was
    // resized in between then fails the zero check.
    if (a.size() != b.size())
      return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
          ++count;
    return count;
  }

  // 24 bent streamlines along x at y = 2, 3.5, ... 36.5: coloured locally they shade from red,
  // their end points lie along x. The shuffled half of them is another half.
  mitk::DataNode::Pointer Tracts()
  {
    std::vector<Polyline> fibers;
    for (int i = 0; i < 24; ++i)
    {
      // i = 0 gives y = 2 and i = 23 gives y = 36.5. Each streamline has three points: it starts
      // at x = 4, bends up by 3 mm in y at x = 20 and ends at x = 36, all at z = 20.
      const double y = 2.0 + 1.5 * i;
      fibers.push_back({{4, y, 20}, {20, y + 3, 20}, {36, y, 20}});
    }
    return MakeNode(MakeBundle(fibers), "tracts");
  }

  mitk::DataNode::Pointer Anatomy()
  {
    // 20 voxels of 2 mm from the origin span 0 to 40 mm on each axis, so the volume covers every
    // streamline and both cubes.
    const int sizes[3] = {20, 20, 20};
    const double spacing[3] = {2, 2, 2};
    const double origin[3] = {0, 0, 0};
    // Voxel values rise along x only, from 0 to 190.
    auto node =
      MakeNode(mitk::test::MakeImage(sizes, spacing, origin, [](int x, int, int) { return x * 10; }), "anatomy");
    node->SetProperty("LookupTable", mitk::LookupTableProperty::New(mitk::LookupTable::New()));
    // A level of 100 and a window of 200 map 0 to 200 onto the whole lookup table, so the ramp
    // along x uses the full range.
    node->SetProperty("levelwindow", mitk::LevelWindowProperty::New(mitk::LevelWindow(100, 200)));
    return node;
  }

  // The state the case lambdas act on. The test body fills it before prepare runs.
  struct Scene
  {
    WorkbenchPage* page = nullptr;
    mitk::DataStorage::Pointer storage;
    mitk::DataNode::Pointer anatomy;
    mitk::DataNode::Pointer tracts;
    mitk::DataNode::Pointer cubeA;
    mitk::DataNode::Pointer cubeB;
    QmitkRenderWindow* window3D = nullptr;
    QmitkRenderWindow* axial = nullptr;

    bool Run(const QList<mitk::DataNode::Pointer>& nodes, const QString& entry) const
    {
      return page->RunContextMenuEntry(nodes, entry);
    }

    // "Create new tract group..." with the given region ticked alone.
    void CreateGroup(const mitk::DataNode::Pointer& region) const
    {
      // The script lives until CreateGroup returns, so it answers the dialog that the menu entry
      // opens during Run.
      ModalScript script({TickOnly(region)});
      EXPECT_TRUE(Run({tracts}, "Create new tract group..."));
    }

    // Ticks the row of the given region and unticks every other row. The first push button found
    // in the dialog confirms it. Any other window goes to RejectUnexpected.
    static ModalScript::Step TickOnly(const mitk::DataNode::Pointer& region)
    {
      return [region](QWidget* window) {
        auto* dialog = dynamic_cast<Orvek::Fiber::ActiveROIsDialogBox*>(window);
        if (!dialog)
          return RejectUnexpected(window, "the active regions dialog");
        for (const auto& [node, line] : dialog->GetUILines())
          line.m_Active->setChecked(node == region.GetPointer());
        dialog->findChild<QPushButton*>()->click();
      };
    }

    // Returns the first node in GetAll's order whose "group_name" is "TractGroup", or nullptr when
    // there is none. The cases create at most one group.
    mitk::DataNode::Pointer Group() const
    {
      const mitk::DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
      for (const auto& node : *all)
      {
        std::string kind;
        if (node->GetStringProperty("group_name", kind) && kind == "TractGroup")
          return node;
      }
      return nullptr;
    }
  };

  // prepare runs before the "before" frame is taken. change runs between that frame and the
  // comparison.
  struct RedrawCase
  {
    const char* name;
    // Brings the scene to the state the change starts from.
    std::function<void(Scene&)> prepare;
    std::function<void(Scene&)> change;
    // The window whose picture the change alters: the 3D window, or the axial one.
    bool in2D = false;
  };

  void Nothing(Scene&) {}

  // Lets gtest print a failing case by its name.
  std::ostream& operator<<(std::ostream& out, const RedrawCase& c) { return out << c.name; }

  class Redraw : public ::testing::TestWithParam<RedrawCase>
  {
  };

  TEST_P(Redraw, EveryWindowShowsTheChangeWithoutBeingAskedAgain)
  {
    // A window that did not redraw after the change still shows its old frame. grabFramebuffer
    // renders a new one, so the two differ and the second expectation fails.
    const RedrawCase& c = GetParam();
    const int code = RunWorkbench(
      [&](WorkbenchPage& page) {
        Scene scene;
        scene.page = &page;
        scene.storage = page.GetDataStorage();
        QmitkStdMultiWidgetEditor* editor = page.GetEditor();
        ASSERT_NE(editor, nullptr) << PluginErrors().join("\n").toStdString();
        ASSERT_NE(page.ShowView(ViewId), nullptr);
        QMainWindow* window = page.GetMainWindow();
        scene.window3D = editor->GetQmitkRenderWindow("stdmulti.widget3");
        scene.axial = editor->GetQmitkRenderWindow("stdmulti.widget0");
        ASSERT_TRUE(scene.window3D && scene.axial);

        scene.anatomy = Anatomy();
        scene.storage->Add(scene.anatomy);
        auto* anatomyBox = window->findChild<QmitkDataStorageComboBox*>("cboAnatImage");
        ASSERT_NE(anatomyBox, nullptr);
        anatomyBox->SetSelectedNode(scene.anatomy);
        scene.tracts = Tracts();
        scene.storage->Add(scene.tracts);
        scene.cubeA = MakeNode(MakeObject<mitk::Cuboid>({20, 8, 20}, {6, 1, 6}), "cube A");
        scene.cubeB = MakeNode(MakeObject<mitk::Cuboid>({20, 26, 20}, {6, 1, 6}), "cube B");
        // Both cubes are hidden in both windows, so only the streamlines and the anatomy draw
        // pixels.
        for (const mitk::DataNode::Pointer& region : {scene.cubeA, scene.cubeB})
        {
          scene.storage->Add(region);
          // Only the streamlines are drawn.
          region->SetVisibility(false, scene.window3D->GetRenderer());
          region->SetVisibility(false, scene.axial->GetRenderer());
        }
        window->findChild<QPushButton*>("btn2D")->setChecked(true);
        c.prepare(scene);
        // A requested render, then a settled loop, so "before" is what the window shows once the
        // prepared state is drawn.
        mitk::RenderingManager::GetInstance()->RequestUpdateAll();
        Settle();

        QmitkRenderWindow* changed = c.in2D ? scene.axial : scene.window3D;
        const QImage before = ShownFrame(changed);
        c.change(scene);
        Settle();
        for (QmitkRenderWindow* shown : editor->GetQmitkRenderWindows())
        {
          SCOPED_TRACE(shown->GetName().toStdString());
          const QImage frame = ShownFrame(shown);
          // QOpenGLWidget::grabFramebuffer renders the window anew, which makes it the picture the
          // window should be showing.
          const QImage expected = shown->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
          if (shown == changed)
            EXPECT_GT(DifferentPixels(before, expected), 20) << "the change is visible";
          EXPECT_EQ(DifferentPixels(frame, expected), 0) << "the window shows the current picture";
        }
      },
      {ViewId});
    EXPECT_EQ(code, 0);
  }

  // Answers the colour dialog with green.
  ModalScript::Step PickGreen()
  {
    return [](QWidget* window) {
      auto* dialog = qobject_cast<QColorDialog*>(window);
      if (!dialog)
        return RejectUnexpected(window, "the colour dialog");
      dialog->setCurrentColor(Qt::green);
      dialog->accept();
    };
  }

  INSTANTIATE_TEST_SUITE_P(
    Entries, Redraw,
    ::testing::Values(
      RedrawCase{"CreateTractGroup", Nothing, [](Scene& s) { s.CreateGroup(s.cubeA); }},
      RedrawCase{"EditActiveROIs", [](Scene& s) { s.CreateGroup(s.cubeA); },
                 [](Scene& s) {
                   // Ticks cube B and unticks cube A, so the group's fibers change from those
                   // through A to those through B.
                   ModalScript script({Scene::TickOnly(s.cubeB)});
                   EXPECT_TRUE(s.Run({s.Group()}, "Edit active ROIs"));
                 }},
      RedrawCase{"RemoveTractGroup", [](Scene& s) { s.CreateGroup(s.cubeA); },
                 [](Scene& s) { EXPECT_TRUE(s.Run({s.Group()}, "Remove")); }},
      RedrawCase{"HideTractGroup", [](Scene& s) { s.CreateGroup(s.cubeA); },
                 [](Scene& s) { s.Group()->SetVisibility(false); }},
      RedrawCase{"CutFibers",
                 // The 3D window shows the pieces alone.
                 [](Scene& s) { s.tracts->SetVisibility(false, s.window3D->GetRenderer()); },
                 [](Scene& s) {
                   // What dropping a region on the bundle asks for; no menu entry offers it.
                   s.cubeA->SetBoolProperty("CutWithMeSenpai!", true);
                   // The flag is set only while "Cut" is written and is deleted right after, so
                   // nothing stays on the region.
                   s.tracts->SetStringProperty("Cut", "Outside");
                   s.cubeA->GetPropertyList()->DeleteProperty("CutWithMeSenpai!");
                 }},
      RedrawCase{"MirrorFibers", Nothing, [](Scene& s) { EXPECT_TRUE(s.Run({s.tracts}, "Mirror fibers Ant-Post")); }},
      RedrawCase{"ShuffleStreamlines",
                 [](Scene& s) {
                   // At 50 %, a shuffle picks another half of the 24 streamlines, so the picture
                   // changes.
                   s.page->GetMainWindow()->findChild<QComboBox*>("cboSkipPercentage")->setCurrentText("50");
                 },
                 [](Scene& s) { EXPECT_TRUE(s.Run({s.tracts}, "Shuffle streamlines")); }},
      RedrawCase{"EndpointColoring", Nothing, [](Scene& s) { EXPECT_TRUE(s.Run({s.tracts}, "Endpoint Coloring")); }},
      RedrawCase{"UniformColoring", Nothing,
                 [](Scene& s) {
                   ModalScript script({PickGreen()});
                   EXPECT_TRUE(s.Run({s.tracts}, "Uniform Coloring..."));
                 }},
      RedrawCase{"ShuffleColoring", Nothing, [](Scene& s) { EXPECT_TRUE(s.Run({s.tracts}, "Shuffle coloring")); }},
      RedrawCase{"ColorFromAnatomy", Nothing, [](Scene& s) { EXPECT_TRUE(s.Run({s.tracts}, "Color from anatomy")); }},
      RedrawCase{"Toggle2D", Nothing, [](Scene& s) { EXPECT_TRUE(s.Run({s.tracts}, "Toggle 2D fibers mappers")); },
                 true}),
    [](const ::testing::TestParamInfo<RedrawCase>& info) { return std::string(info.param.name); });
}
