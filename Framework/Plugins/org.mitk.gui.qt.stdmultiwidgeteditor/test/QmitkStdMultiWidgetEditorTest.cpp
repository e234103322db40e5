/*
 * Tests the editor inside a test workbench window. Each test starts from a fresh default data
 * storage and a cleared preference node, and the editor is placed into a container that already
 * has a layout. The tests cover window lookup by id, round trips of the selected position, the
 * crosshair-gap preference, the level-window control following the storage and the selection while
 * changing the rendered pixels, and the image navigator binding to the editor and stepping its
 * slices.
 */
#include <QmitkImageNavigatorView.h>
#include <QmitkStdMultiWidgetEditor.h>

#include <QmitkLevelWindowWidget.h>
#include <QmitkRenderWindow.h>
#include <QmitkSliceNavigationWidget.h>
#include <QmitkStdMultiWidget.h>
#include <berryTestingWorkbench.h>
#include <mitkDataNodeSelection.h>
#include <mitkIDataStorageService.h>
#include <mitkIPreferences.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkLevelWindowProperty.h>
#include <mitkRenderingManager.h>
#include <mitkSurface.h>
#include <mitkTestingVtkData.h>
#include <mitkWorkbenchUtil.h>

#include <QApplication>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{
  // A 20 x 20 x 20 image of one grey value, spacing 1, origin 0, with its 2D image mapper.
  mitk::DataNode::Pointer AddImage(mitk::DataStorage* storage, const char* name, unsigned char value)
  {
    // With 20 voxels per axis, spacing 1 and origin 0, slice indices run from 0 to 19; the
    // position cases and the slider maximum below rely on this.
    const int size[3] = {20, 20, 20};
    const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    auto image = mitk::test::MakeImage(size, spacing, origin, [value](int, int, int) { return value; });
    auto node = mitk::test::MakeNode(image, name);
    // The 2D mapper and its default properties let the axial window draw the image for the pixel
    // checks.
    node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
    mitk::ImageVtkMapper2D::SetDefaultProperties(node);
    storage->Add(node);
    return node;
  }

  // A part reference for the part-listener calls.
  class PartReference : public berry::IWorkbenchPartReference
  {
  public:
    // Holds the part and answers every query by forwarding to it or to its site.
    explicit PartReference(berry::IWorkbenchPart::Pointer part) : m_Part(std::move(part)) {}
    QString GetId() const override { return m_Part->GetSite()->GetId(); }
    QString GetPartName() const override { return m_Part->GetPartName(); }
    berry::IWorkbenchPart::Pointer GetPart(bool) override { return m_Part; }
    berry::IWorkbenchPage::Pointer GetPage() const override { return m_Part->GetSite()->GetPage(); }

  private:
    berry::IWorkbenchPart::Pointer m_Part;
  };

  class StdMultiWidgetEditor : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Resetting the default storage and fetching it again gives each test an empty storage, as
      // RunWorkbench does.
      mitk::IDataStorageService::GetInstance()->SetDefaultDataStorage(nullptr);
      storage = mitk::IDataStorageService::GetInstance()->GetDefaultDataStorage();
      // Cleared so that the gap starts at DefaultCrosshairGapSize.
      preferences()->Clear();
      window = berry::test::MakeWindow();
      editor = std::make_shared<QmitkStdMultiWidgetEditor>();
      berry::test::AddEditor(editor, QmitkStdMultiWidgetEditor::EDITOR_ID, window);
      // Like the workbench, hand over a container that has its layout already.
      editorArea.setLayout(new QVBoxLayout);
      // The size checks in the first test rely on this 700 by 500 area.
      editorArea.resize(700, 500);
      editor->CreatePartControl(&editorArea);
      editorArea.show();
      // Lets the layout run, so that widget sizes are real when a test reads them.
      QApplication::processEvents();
    }

    void TearDown() override
    {
      // Releasing the editor runs its destructor, which removes its listeners before the
      // preferences are cleared.
      editor.reset();
      preferences()->Clear();
    }

    static mitk::IPreferences* preferences()
    {
      return mitk::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node(
        "/org.mitk.editors.stdmultiwidget");
    }

    int GapSize() const
    {
      // Stays -1 when plane 0 has no "Crosshair.Gap Size" property.
      int gap = -1;
      editor->GetMultiWidget()->GetWidgetPlane(0)->GetIntProperty("Crosshair.Gap Size", gap);
      return gap;
    }

    mitk::DataStorage::Pointer storage;
    std::shared_ptr<berry::test::Window> window;
    std::shared_ptr<QmitkStdMultiWidgetEditor> editor;
    QWidget editorArea;
  };
}

TEST_F(StdMultiWidgetEditor, RenderWindowsByNameAndSelectedPosition)
{
  QmitkStdMultiWidget* widget = editor->GetMultiWidget();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->GetDataStorage(), storage.GetPointer());
  const auto windows = editor->GetQmitkRenderWindows();
  EXPECT_EQ(windows.size(), 4);
  // The windows fill the editor area beside the level-window control.
  EXPECT_GT(widget->width(), 500);
  EXPECT_GT(widget->height(), 450);
  EXPECT_GT(editor->GetLevelWindowWidget()->height(), 450);
  // The control sits to the right of the multi-widget.
  EXPECT_GE(editor->GetLevelWindowWidget()->x(), widget->x() + widget->width());
  for (int i = 0; i < 4; ++i)
  {
    const QString id = QString("stdmulti.widget%1").arg(i);
    EXPECT_EQ(editor->GetQmitkRenderWindow(id), widget->GetRenderWindows()[i]) << id.toStdString();
    EXPECT_EQ(windows.value(id), widget->GetRenderWindows()[i]);
    EXPECT_EQ(mitk::BaseRenderer::GetRenderWindowByName(id.toStdString()),
              widget->GetRenderWindows()[i]->GetRenderWindow());
  }
  // Only four windows exist, so a fifth id finds none.
  EXPECT_EQ(editor->GetQmitkRenderWindow("stdmulti.widget4"), nullptr);
  // The page hands out this editor as its render window part.
  EXPECT_EQ(mitk::WorkbenchUtil::GetRenderWindowPart(window->m_Page, mitk::WorkbenchUtil::NONE),
            static_cast<mitk::IRenderWindowPart*>(editor.get()));
  EXPECT_EQ(editor->GetTimeNavigationController(),
            mitk::RenderingManager::GetInstance()->GetTimeNavigationController());

  AddImage(storage, "image", 100);
  // Fits the views to the image, so that positions inside it can be selected.
  mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
  struct Case
  {
    double x, y, z;
  };
  // The cases include both corners of the image, 0,0,0 and points on the 19 edge.
  for (const Case& c : {Case{5, 12, 7}, Case{0, 0, 0}, Case{19, 3, 18}})
  {
    mitk::Point3D point;
    mitk::FillVector3D(point, c.x, c.y, c.z);
    editor->SetSelectedPosition(point);
    const mitk::Point3D selected = editor->GetSelectedPosition();
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(selected[i], point[i], 1e-6) << "axis " << i << " of " << c.x << "," << c.y << "," << c.z;
  }
  // One window alone: only its slice moves.
  mitk::Point3D point;
  mitk::FillVector3D(point, 2, 2, 2);
  // Only the axial window's slice moves: z becomes 2, while x keeps 19 from the last case {19, 3,
  // 18}.
  editor->SetSelectedPosition(point, "stdmulti.widget0");
  const mitk::Point3D selected = editor->GetSelectedPosition();
  EXPECT_NEAR(selected[2], 2, 1e-6);
  EXPECT_NEAR(selected[0], 19, 1e-6);
}

TEST_F(StdMultiWidgetEditor, CrosshairGapFollowsThePreference)
{
  // With the cleared preference node the gap is 32.
  EXPECT_EQ(GapSize(), QmitkStdMultiWidgetEditor::DefaultCrosshairGapSize);
  // The new value reaches the editor at once through its preference-change handling.
  preferences()->PutInt("crosshair gap size", 0);
  EXPECT_EQ(GapSize(), 0);
  preferences()->PutInt("crosshair gap size", 12);
  EXPECT_EQ(GapSize(), 12);

  // A new editor reads the stored value.
  auto second = std::make_shared<QmitkStdMultiWidgetEditor>();
  berry::test::AddEditor(second, QmitkStdMultiWidgetEditor::EDITOR_ID, window);
  QWidget area;
  second->CreatePartControl(&area);
  int gap = -1;
  second->GetMultiWidget()->GetWidgetPlane(1)->GetIntProperty("Crosshair.Gap Size", gap);
  EXPECT_EQ(gap, 12);
}

TEST_F(StdMultiWidgetEditor, LevelWindowControlFollowsTheSelectedImageAndChangesThePicture)
{
  QmitkLevelWindowWidget* control = editor->GetLevelWindowWidget();
  ASSERT_NE(control, nullptr);
  // Disabled while the storage holds no image.
  EXPECT_FALSE(control->isEnabled());

  // Each image added takes the control, so first and then second become its node.
  auto first = AddImage(storage, "first", 100);
  EXPECT_EQ(control->GetDataNode(), first.GetPointer());
  auto second = AddImage(storage, "second", 100);
  EXPECT_EQ(control->GetDataNode(), second.GetPointer());

  // The first image of the data manager's selection takes the control.
  auto surface = mitk::test::MakeNode(mitk::Surface::New(), "surface");
  storage->Add(surface);
  window->m_SelectionService.Publish(nullptr, std::make_shared<mitk::DataNodeSelection>(
                                                QList<mitk::DataNode::Pointer>({surface, first, second})));
  EXPECT_EQ(control->GetDataNode(), first.GetPointer());
  window->m_SelectionService.Publish(nullptr, std::make_shared<mitk::DataNodeSelection>(
                                                QList<mitk::DataNode::Pointer>({surface})));
  EXPECT_EQ(control->GetDataNode(), first.GetPointer());

  // Removing the controlled image hands the control to the image added last.
  storage->Remove(first);
  EXPECT_EQ(control->GetDataNode(), second.GetPointer());
  storage->Remove(second);
  EXPECT_EQ(control->GetDataNode(), nullptr);

  // The control's window reaches the picture: grey 100 in [0, 200] is mid grey, in [0, 100]
  // white.
  auto shown = AddImage(storage, "shown", 100);
  // With bounds [0, 200], grey 100 sits at the middle of the window, about 127 on screen. With [0,
  // 100] it sits at the top, 255.
  mitk::LevelWindow levelWindow;
  levelWindow.SetRangeMinMax(0, 255);
  levelWindow.SetWindowBounds(0, 200);
  shown->SetProperty("levelwindow", mitk::LevelWindowProperty::New(levelWindow));
  mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
  QmitkRenderWindow* axial = editor->GetQmitkRenderWindow("stdmulti.widget0");
  // Renders now and samples 40 pixels right of and below the centre, away from the crosshair lines
  // through the middle.
  auto centre = [&] {
    editor->ForceImmediateUpdate();
    QApplication::processEvents();
    const QImage shot = axial->grabFramebuffer();
    // Off the crosshair lines, inside the image.
    return shot.pixel(shot.width() / 2 + 40, shot.height() / 2 + 40);
  };
  const QRgb before = centre();
  EXPECT_NEAR(qGray(before), 127, 3);
  levelWindow.SetWindowBounds(0, 100);
  // Setting the window through the control changes the node's level window, which the next frame
  // shows.
  control->SetLevelWindow(levelWindow);
  const QRgb after = centre();
  EXPECT_NEAR(qGray(after), 255, 3);
  bool ended = false;
  // After the change the control leaves "LevelWindowChangeEnded" set to true on the node.
  EXPECT_TRUE(shown->GetBoolProperty("LevelWindowChangeEnded", ended) && ended);
}

TEST_F(StdMultiWidgetEditor, ImageNavigatorStepsTheEditorsSlices)
{
  // 20 slices per axis give each slider a maximum index of 19.
  AddImage(storage, "image", 50);
  mitk::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);

  auto navigator = std::make_shared<QmitkImageNavigatorView>();
  berry::test::AddView(navigator, QmitkImageNavigatorView::VIEW_ID, window);
  QWidget area;
  area.setLayout(new QVBoxLayout);
  // In a 300 pixel wide area the sliders take almost the whole width.
  area.resize(300, 400);
  navigator->CreatePartControl(&area);
  area.show();
  QApplication::processEvents();
  EXPECT_GT(navigator->GetAxialSlider()->width(), 250);
  // The navigator binds to the open editor as its render window part.
  ASSERT_EQ(navigator->GetBoundRenderWindowPart(), static_cast<mitk::IRenderWindowPart*>(editor.get()));

  QmitkStdMultiWidget* widget = editor->GetMultiWidget();
  struct Case
  {
    QmitkSliceNavigationWidget* slider;
    QmitkRenderWindow* window;
  };
  // Pairs each slider with its window: window 1 axial, window 2 sagittal, window 3 coronal.
  for (const Case& c : {Case{navigator->GetAxialSlider(), widget->GetRenderWindow1()},
                        Case{navigator->GetSagittalSlider(), widget->GetRenderWindow2()},
                        Case{navigator->GetCoronalSlider(), widget->GetRenderWindow3()}})
  {
    auto* controller = c.window->GetSliceNavigationController();
    EXPECT_EQ(c.slider->GetMaximum(), 19);
    // Checks both directions: slider to controller, then controller to slider.
    c.slider->GetSlider()->setValue(3);
    EXPECT_EQ(controller->GetSliceIndex(), 3u);
    controller->SetSliceIndex(11);
    EXPECT_EQ(c.slider->GetSlider()->value(), 11);
  }
  EXPECT_FALSE(navigator->GetTimeSlider()->isEnabled());

  // Moving the crosshair moves the sliders.
  mitk::Point3D point;
  mitk::FillVector3D(point, 4, 5, 6);
  // Moving the crosshair to 4,5,6 moves the sagittal slice, and its slider has to show the same
  // index.
  editor->SetSelectedPosition(point);
  EXPECT_EQ(navigator->GetSagittalSlider()->GetPosition(),
            static_cast<int>(widget->GetRenderWindow2()->GetSliceNavigationController()->GetSliceIndex()));

  // The navigator lets go of a closed editor and binds to one that opens.
  auto reference = std::make_shared<PartReference>(editor);
  navigator->PartClosed(reference);
  EXPECT_EQ(navigator->GetBoundRenderWindowPart(), nullptr);
  // An unbound navigator disables its sliders, and binding again enables them.
  EXPECT_FALSE(navigator->GetAxialSlider()->isEnabled());
  navigator->PartOpened(reference);
  EXPECT_EQ(navigator->GetBoundRenderWindowPart(), static_cast<mitk::IRenderWindowPart*>(editor.get()));
  EXPECT_TRUE(navigator->GetAxialSlider()->isEnabled());
}
