/*
 * Renders data into QmitkVtkOpenGLWidget and QmitkRenderWindow, grabs the frames with Grab, and
 * compares colours with Near. The PixelTest fixture gives each test a fresh data storage and a 200
 * x 200 render window bound to it. AddGradient adds a 4 x 4 x 3 image and fits the views to it, so
 * each voxel covers a 50 px square whose centre Voxel reads. The tests follow values through level
 * window, lookup table, opacity, layering and time step into pixels. They also cover reparenting,
 * repaint requests, mapper input substitution and the reslicer's sample count.
 * SmallImageOverAnatomyTest compares every pixel of a slice with and without an overlay image, to
 * check that the image appears exactly where the slice cuts it.
 */
#include "QmitkRenderingTestHelpers.h"

#include <QmitkRenderWindow.h>

#include <mitkCoreObjectFactory.h>
#include <mitkDataStorage.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkLevelWindowProperty.h>
#include <mitkLookupTableProperty.h>
#include <mitkPixelType.h>
#include <mitkProperties.h>
#include <mitkRenderingManager.h>
#include <mitkSurfaceVtkMapper2D.h>
#include <mitkSurfaceVtkMapper3D.h>
#include <mitkTestingGeometry.h>

#include <QVBoxLayout>
#include <QWidget>

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkConeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

using qmitk::test::Grab;
using qmitk::test::Near;

// A red background and a blue cone must appear in the widget, and keep appearing after it moves to
// a second top-level window and after a resize.
TEST(VtkOpenGLWidget, DrawsVtkPropsAndSurvivesReparenting)
{
  auto first = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(first.get());
  layout->setContentsMargins(0, 0, 0, 0);
  auto* widget = new QmitkVtkOpenGLWidget(first.get());
  layout->addWidget(widget);
  first->resize(200, 150);

  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  renderer->SetBackground(1, 0, 0);
  widget->GetVtkRenderWindow()->AddRenderer(renderer);
  auto cone = vtkSmartPointer<vtkConeSource>::New();
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputConnection(cone->GetOutputPort());
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(0, 0, 1);
  // Without lighting the cone is drawn in its flat colour, so its pixels can be compared with pure
  // blue.
  actor->GetProperty()->LightingOff();
  renderer->AddActor(actor);
  // Frames the cone so that it covers the widget centre at (100, 75).
  renderer->ResetCamera();

  first->show();
  QImage image = Grab(widget);
  ASSERT_EQ(image.width(), 200);
  EXPECT_TRUE(Near(image.pixel(2, 2), 255, 0, 0));
  EXPECT_TRUE(Near(image.pixel(100, 75), 0, 0, 255));
  EXPECT_EQ(qAlpha(image.pixel(2, 2)), 255);

  // Into another top-level window: the GL context is recreated.
  auto second = std::make_unique<QWidget>();
  auto* layout2 = new QVBoxLayout(second.get());
  layout2->setContentsMargins(0, 0, 0, 0);
  layout2->addWidget(widget);
  second->resize(200, 150);
  second->show();
  // The widget already lives in second's layout, so destroying first does not destroy it.
  first.reset();
  image = Grab(widget);
  EXPECT_TRUE(Near(image.pixel(2, 2), 255, 0, 0));
  EXPECT_TRUE(Near(image.pixel(100, 75), 0, 0, 255));

  // Resizing follows the widget.
  second->resize(300, 100);
  image = Grab(widget);
  EXPECT_EQ(image.width(), 300);
  EXPECT_TRUE(Near(image.pixel(150, 50), 0, 0, 255));
}

namespace
{
  class PixelTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      storage = mitk::DataStorage::New();
      window = std::make_unique<QmitkRenderWindow>(nullptr, "pixel.widget0");
      window->resize(200, 200);
      // Nodes added to storage later are drawn by this window.
      window->GetRenderer()->SetDataStorage(storage);
    }

    // A node drawing the image through the 2D image mapper with the level window.
    static mitk::DataNode::Pointer ImageNode(mitk::Image* image, const char* name, double lower, double upper)
    {
      auto node = qmitk::test::MakeNode(image, name);
      node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
      // The level window is set after the defaults, so the defaults cannot replace it.
      mitk::ImageVtkMapper2D::SetDefaultProperties(node);
      SetLevelWindow(node, lower, upper);
      return node;
    }

    // A 4 x 4 x 3 image whose voxel (x, y, z) holds 16 (x + 4 y).
    mitk::DataNode::Pointer AddGradient()
    {
      const int size[3] = {4, 4, 3};
      const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
      // Values run from 0 to 240 in steps of 16, with voxel (3, 3) at 16 * 15 = 240. That equals
      // the window's upper bound, so the brightest voxel maps to white.
      auto image = qmitk::test::MakeImage(size, spacing, origin, [](int x, int y, int) { return 16 * (x + 4 * y); });
      auto node = ImageNode(image, "gradient", 0, 240);
      storage->Add(node);
      // Fits the view to the 4 mm image, so the 200 px window gives 50 px per voxel, as Voxel
      // assumes.
      mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
      return node;
    }

    static void SetLevelWindow(mitk::DataNode* node, double lower, double upper)
    {
      mitk::LevelWindow levelWindow;
      // A wide range keeps every bound the tests use, down to -500 and up to 1000, inside it.
      levelWindow.SetRangeMinMax(-1000, 1000);
      levelWindow.SetWindowBounds(lower, upper);
      node->SetProperty("levelwindow", mitk::LevelWindowProperty::New(levelWindow));
    }

    // Centre of the screen square that shows voxel (x, y) of the 4 x 4 axial slice.
    static QRgb Voxel(const QImage& image, int x, int y) { return image.pixel(x * 50 + 25, y * 50 + 25); }

    mitk::DataStorage::Pointer storage;
    std::unique_ptr<QmitkRenderWindow> window;
  };
}

TEST_F(PixelTest, ImageSliceShowsTheLevelWindowedGreyValues)
{
  AddGradient();
  const QImage image = Grab(window.get());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
    {
      const int value = 16 * (x + 4 * y);
      // Grey = value * 256 / 240, capped at 255. Example: voxel (3, 1) holds 112, giving 28672 /
      // 240 = 119. Voxel (3, 3) holds 240, giving 256, which is capped to 255.
      const int grey = std::min(255, value * 256 / 240);
      EXPECT_TRUE(Near(Voxel(image, x, y), grey, grey, grey))
        << x << "," << y << ": " << qRed(Voxel(image, x, y)) << " expected " << grey;
    }
}

TEST_F(PixelTest, NarrowLevelWindowSaturatesBothEnds)
{
  auto node = AddGradient();
  // In the window 100 to 150, 16 falls below it and turns black, and 192 lies above it and turns
  // white. 128 maps to 28 * 256 / 50 = 143, within a tolerance of 3.
  SetLevelWindow(node, 100, 150);
  const QImage image = Grab(window.get());
  EXPECT_TRUE(Near(Voxel(image, 1, 0), 0, 0, 0));        // 16
  EXPECT_TRUE(Near(Voxel(image, 0, 3), 255, 255, 255));  // 192
  const int grey = (128 - 100) * 256 / 50;               // voxel (0, 2) holds 128
  EXPECT_TRUE(Near(Voxel(image, 0, 2), grey, grey, grey, 3)) << qRed(Voxel(image, 0, 2));
}

TEST_F(PixelTest, TheDefaultGreyLookupTableDrawsTheSamePixelsAsNoTable)
{
  // 16 x 16 x 3 float voxels of distinct values from -40 to 309, below and above every window
  // tried.
  const auto makeImage = [] {
    auto data = vtkSmartPointer<vtkImageData>::New();
    data->SetDimensions(16, 16, 3);
    data->AllocateScalars(VTK_FLOAT, 1);
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          *static_cast<float*>(data->GetScalarPointer(x, y, z)) = static_cast<float>((x + 16 * y) * 1.37 - 40.0);
    auto image = mitk::Image::New();
    image->Initialize(data);
    return image;
  };
  auto plain = qmitk::test::MakeNode(makeImage(), "plain");
  plain->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
  mitk::ImageVtkMapper2D::SetDefaultProperties(plain);
  // The asserts make sure the comparison really pits "no table" against "the default table".
  ASSERT_EQ(plain->GetProperty("LookupTable"), nullptr);
  auto image = makeImage();
  auto withTable = qmitk::test::MakeNode(image, "with the default table");
  withTable->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
  mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(withTable);
  ASSERT_NE(dynamic_cast<mitk::LookupTableProperty*>(withTable->GetProperty("LookupTable")), nullptr);
  storage->Add(plain);
  storage->Add(withTable);
  mitk::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());

  const double windows[][2] = {{0, 255}, {-40, 309}, {100, 150}, {30.25, 31.75}, {-500, 1000}, {12, 13}};
  for (const auto& bounds : windows)
  {
    SCOPED_TRACE(std::to_string(bounds[0]) + " to " + std::to_string(bounds[1]));
    SetLevelWindow(plain, bounds[0], bounds[1]);
    SetLevelWindow(withTable, bounds[0], bounds[1]);
    // Only one node is visible per grab, so each frame shows one rendering path alone.
    plain->SetVisibility(true);
    withTable->SetVisibility(false);
    const QImage expected = Grab(window.get());
    plain->SetVisibility(false);
    withTable->SetVisibility(true);
    const QImage shown = Grab(window.get());
    ASSERT_EQ(shown.size(), expected.size());
    int different = 0;
    std::set<QRgb> greys;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
      {
        different += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        greys.insert(expected.pixel(x, y));
      }
    EXPECT_EQ(different, 0);
    // A frame of a single colour would pass the comparison trivially, so at least two colours must
    // appear.
    EXPECT_GT(greys.size(), 1u) << "the slice shows the values";
  }
}

TEST_F(PixelTest, OpacityAndVisibilityOfTheImage)
{
  auto node = AddGradient();
  node->SetOpacity(0.5f);
  QImage image = Grab(window.get());
  // Voxel (3, 3) is white (240 of 240), and at half opacity over the black background it is
  // expected near 128.
  EXPECT_TRUE(Near(Voxel(image, 3, 3), 128, 128, 128, 3)) << qRed(Voxel(image, 3, 3));

  node->SetVisibility(false);
  image = Grab(window.get());
  EXPECT_TRUE(Near(Voxel(image, 3, 3), 0, 0, 0));
  auto* mapper = dynamic_cast<mitk::VtkMapper*>(node->GetMapper(mitk::BaseRenderer::Standard2D));
  ASSERT_NE(mapper, nullptr);
  // The hidden node's prop is no longer in the VTK renderer at all, rather than merely drawn
  // black.
  EXPECT_FALSE(window->GetRenderer()->GetVtkRenderer()->HasViewProp(mapper->GetVtkProp(window->GetRenderer())));
}

TEST_F(PixelTest, BinaryImageShowsItsColourAndLetsLowerLayersThrough)
{
  AddGradient();
  const int size[3] = {4, 4, 3};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
  // Mask is 1 in the two left columns (x < 2) and 0 elsewhere.
  auto mask = qmitk::test::MakeImage(size, spacing, origin, [](int x, int, int) { return x < 2 ? 1 : 0; });
  auto node = qmitk::test::MakeNode(mask, "mask");
  node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
  mitk::ImageVtkMapper2D::SetDefaultProperties(node);
  node->SetBoolProperty("binary", true);
  node->SetColor(0.0f, 1.0f, 0.0f);
  // Layer 1 places the mask above the gradient node.
  node->SetIntProperty("layer", 1);
  storage->Add(node);

  const QImage image = Grab(window.get());
  EXPECT_TRUE(Near(Voxel(image, 0, 1), 0, 255, 0));
  // Voxel (3, 1) is 0 in the mask, so the gradient's 112 shows through: 112 * 256 / 240 = 119.
  const int grey = 16 * (3 + 4) * 256 / 240;
  EXPECT_TRUE(Near(Voxel(image, 3, 1), grey, grey, grey)) << qRed(Voxel(image, 3, 1));
}

TEST_F(PixelTest, SliceOutsideAnImageStaysTransparent)
{
  // The view covers a larger box; the small image fills only its part of the slice.
  auto big = qmitk::test::MakeBox(0, 8, 0, 8, 0, 2);
  auto boxNode = qmitk::test::MakeNode(big, "frame");
  storage->Add(boxNode);
  const int size[3] = {4, 4, 3};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0.5, 0.5, 0.5};
  auto image = qmitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 200; });
  auto node = qmitk::test::MakeNode(image, "small");
  node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
  mitk::ImageVtkMapper2D::SetDefaultProperties(node);
  SetLevelWindow(node, 0, 200);
  storage->Add(node);
  mitk::RenderingManager::GetInstance()->InitializeViews(big->GetTimeGeometry());

  // A blue background makes transparency visible: only a pixel the image leaves untouched can be
  // blue.
  window->GetRenderer()->GetVtkRenderer()->SetBackground(0, 0, 1);
  const QImage shot = Grab(window.get());
  EXPECT_TRUE(Near(shot.pixel(50, 50), 255, 255, 255));  // inside the image (x, y < 4 mm)
  EXPECT_TRUE(Near(shot.pixel(150, 150), 0, 0, 255));   // outside: the background
}

// Far-off data (a damaged file's point 20 m away) widen the slice to 20 m: the image is still
// sampled only where it lies, not over the whole slice (that once asked for more memory than a
// machine has).
TEST_F(PixelTest, AnImageIsSampledOnlyWhereItLiesOnAWideSlice)
{
  // A frame 20000 mm wide widens the slice far beyond the 4 mm image.
  auto wide = qmitk::test::MakeBox(0, 20000, 0, 20000, 0, 2);
  storage->Add(qmitk::test::MakeNode(wide, "far-off"));
  const int size[3] = {4, 4, 3};
  const double spacing[3] = {1, 1, 1}, origin[3] = {0.5, 0.5, 0.5};
  auto image = qmitk::test::MakeImage(size, spacing, origin, [](int, int, int) { return 200; });
  auto node = qmitk::test::MakeNode(image, "small");
  auto mapper = mitk::ImageVtkMapper2D::New();
  node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
  mitk::ImageVtkMapper2D::SetDefaultProperties(node);
  SetLevelWindow(node, 0, 200);
  storage->Add(node);
  mitk::RenderingManager::GetInstance()->InitializeViews(wide->GetTimeGeometry());

  Grab(window.get());
  int extent[6];
  // The reslicer's output extent counts the samples taken per slice in this renderer's local
  // storage.
  mapper->GetLocalStorage(window->GetRenderer())->m_Reslicer->GetOutputExtent(extent);
  // At most 6 x 6 samples for the whole 20 m slice, yet at least 4 x 4, so the image itself is
  // still fully sampled.
  EXPECT_LE((extent[1] - extent[0] + 1) * (extent[3] - extent[2] + 1), 6 * 6) << "samples of the slice";
  EXPECT_GE(extent[1] - extent[0] + 1, 4);
  EXPECT_GE(extent[3] - extent[2] + 1, 4);
}

TEST_F(PixelTest, SurfaceAppearsInThe3DWindowOnlyWhileVisible)
{
  // Makes the renderer pick each node's Standard3D mapper, which is where the surface mapper is
  // registered.
  window->GetRenderer()->SetMapperID(mitk::BaseRenderer::Standard3D);
  auto box = qmitk::test::MakeBox(0, 10, 0, 10, 0, 10);
  auto node = qmitk::test::MakeNode(box, "box");
  node->SetMapper(mitk::BaseRenderer::Standard3D, mitk::SurfaceVtkMapper3D::New());
  mitk::SurfaceVtkMapper3D::SetDefaultProperties(node);
  node->SetColor(1.0f, 0.0f, 0.0f);
  storage->Add(node);
  mitk::RenderingManager::GetInstance()->InitializeViews(box->GetTimeGeometry());
  window->GetRenderer()->GetCameraController()->SetViewToAnterior();

  QImage image = Grab(window.get());
  const QRgb center = image.pixel(100, 100);
  // Lit shading varies the red, so thresholds are used instead of an exact colour. The corner at
  // (2, 2) shows the black background.
  EXPECT_GT(qRed(center), 100);
  EXPECT_LT(qGreen(center), 30);
  EXPECT_LT(qBlue(center), 30);
  EXPECT_TRUE(Near(image.pixel(2, 2), 0, 0, 0));

  node->SetVisibility(false);
  image = Grab(window.get());
  EXPECT_TRUE(Near(image.pixel(100, 100), 0, 0, 0));
  node->SetVisibility(true);
  image = Grab(window.get());
  EXPECT_GT(qRed(image.pixel(100, 100)), 100);
}

TEST_F(PixelTest, SurfaceContourInThe2DWindow)
{
  auto box = qmitk::test::MakeBox(1, 3, 1, 3, 0, 4);
  auto frame = qmitk::test::MakeBox(0, 4, 0, 4, 0, 4);
  auto node = qmitk::test::MakeNode(box, "box");
  node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::SurfaceVtkMapper2D::New());
  mitk::SurfaceVtkMapper2D::SetDefaultProperties(node);
  node->SetColor(1.0f, 1.0f, 0.0f);
  node->SetFloatProperty("line width", 3.0f);
  storage->Add(node);
  mitk::RenderingManager::GetInstance()->InitializeViews(frame->GetTimeGeometry());

  const QImage image = Grab(window.get());
  // The square from 1 to 3 mm: its left edge at x = 50 px, rows 50 to 150.
  EXPECT_TRUE(Near(image.pixel(50, 100), 255, 255, 0, 10)) << std::hex << image.pixel(50, 100);
  // The square's centre stays black: the 2D mapper draws only the contour where the slice cuts the
  // surface.
  EXPECT_TRUE(Near(image.pixel(100, 100), 0, 0, 0));
}

namespace
{
  class CountingWidget : public QmitkVtkOpenGLWidget
  {
  public:
    int frames = 0;

  protected:
    // Counts one step for each frame the widget prepares, so a test can tell whether a render
    // actually happened.
    void PrepareRender() override { ++frames; }
  };
}

TEST(VtkOpenGLWidget, RenderCallsFromOutsideBecomeRepaints)
{
  CountingWidget widget;
  widget.resize(50, 50);
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  widget.GetVtkRenderWindow()->AddRenderer(renderer);
  // The first grab shows and initialises the widget, so before excludes that initial frame.
  Grab(&widget);
  const int before = widget.frames;
  widget.GetVtkRenderWindow()->Render();
  widget.GetVtkRenderWindow()->Render();
  // Processes events at most five times and stops as soon as a new frame is counted.
  for (int i = 0; i < 5 && widget.frames == before; ++i)
    QApplication::processEvents();
  EXPECT_GT(widget.frames, before);
}

namespace
{
  // Draws another image than the node's: the 2D mapper asks for its input on every render.
  class SubstitutingMapper : public mitk::ImageVtkMapper2D
  {
  public:
    mitkClassMacro(SubstitutingMapper, mitk::ImageVtkMapper2D);
    itkFactorylessNewMacro(Self);
    mitk::Image::Pointer substitute;
    int requests = 0;
    // Counts every request and returns substitute, which may be null.
    mitk::Image* GetInput() override
    {
      ++requests;
      return substitute;
    }
  };

  // A 4 x 4 x 3 RGB image at the origin whose voxel (x, y, z) is (60 x, 60 y, blue(z)).
  mitk::Image::Pointer RgbImage(const std::function<unsigned char(int)>& blue = [](int) { return 200; })
  {
    auto data = vtkSmartPointer<vtkImageData>::New();
    data->SetDimensions(4, 4, 3);
    // Three unsigned char components make this an RGB image.
    data->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
          auto* p = static_cast<unsigned char*>(data->GetScalarPointer(x, y, z));
          p[0] = static_cast<unsigned char>(60 * x);
          p[1] = static_cast<unsigned char>(60 * y);
          p[2] = blue(z);
        }
    auto image = mitk::Image::New();
    image->Initialize(data);
    return image;
  }
}

TEST_F(PixelTest, SubclassesSubstituteTheImageOnEveryRender)
{
  auto node = AddGradient();
  auto mapper = SubstitutingMapper::New();
  mapper->substitute = RgbImage();
  node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);

  QImage image = Grab(window.get());
  // A positive count shows the mapper took its input through GetInput during the render.
  EXPECT_GT(mapper->requests, 0);
  // Colour images are shown as they are, level window aside.
  EXPECT_TRUE(Near(Voxel(image, 1, 2), 60, 120, 200)) << std::hex << Voxel(image, 1, 2);
  EXPECT_TRUE(Near(Voxel(image, 3, 0), 180, 0, 200)) << std::hex << Voxel(image, 3, 0);

  const int before = mapper->requests;
  // With a null substitute nothing is drawn, and the growing count shows that the input is
  // requested again on each render.
  mapper->substitute = nullptr;
  image = Grab(window.get());
  EXPECT_GT(mapper->requests, before);
  EXPECT_TRUE(Near(Voxel(image, 1, 2), 0, 0, 0));
}

TEST_F(PixelTest, ImageSurvivesMovingTheWindowIntoAnotherWindow)
{
  AddGradient();
  QImage image = Grab(window.get());
  // Voxel (2, 1) holds 96, giving 96 * 256 / 240 = 102.
  const int grey = 16 * (2 + 4) * 256 / 240;
  ASSERT_TRUE(Near(Voxel(image, 2, 1), grey, grey, grey));

  auto host = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(host.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(window.get());
  host->resize(200, 200);
  host->show();
  image = Grab(window.get());
  EXPECT_TRUE(Near(Voxel(image, 2, 1), grey, grey, grey)) << qRed(Voxel(image, 2, 1));
  // Takes the window out of host before host is destroyed. Otherwise Qt's parent would delete it,
  // and the fixture's unique_ptr would then delete it again.
  window->setParent(nullptr);
}

// A 4 x 4 x 1 image of value 240 under window 0 to 240 should come out white. An uninitialised
// image and a surface without polydata sit beside it.
TEST_F(PixelTest, TwoDimensionalImagesAndEmptyDataDrawWithoutFailing)
{
  auto data = vtkSmartPointer<vtkImageData>::New();
  data->SetDimensions(4, 4, 1);
  data->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      *static_cast<unsigned char*>(data->GetScalarPointer(x, y, 0)) = 240;
  auto flat = mitk::Image::New();
  flat->Initialize(data);
  auto node = qmitk::test::MakeNode(flat, "flat");
  node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
  SetLevelWindow(node, 0, 240);
  storage->Add(node);
  // Nodes whose data has nothing to draw.
  storage->Add(qmitk::test::MakeNode(mitk::Image::New(), "uninitialised"));
  storage->Add(qmitk::test::MakeNode(mitk::Surface::New(), "no polydata"));
  mitk::RenderingManager::GetInstance()->InitializeViews(flat->GetTimeGeometry());

  const QImage image = Grab(window.get());
  EXPECT_TRUE(Near(Voxel(image, 1, 1), 255, 255, 255));
}

TEST_F(PixelTest, TheSelectedTimeStepOfA4DImageIsShown)
{
  auto image = mitk::Image::New();
  const unsigned int dims[4] = {4, 4, 3, 2};
  image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 4, dims);
  std::vector<unsigned char> volume(4 * 4 * 3);
  for (unsigned int t = 0; t < 2; ++t)
  {
    // Time step 0 is filled with 60 and step 1 with 240, so under window 0 to 240 they show as 64
    // and 255.
    std::fill(volume.begin(), volume.end(), static_cast<unsigned char>(t == 0 ? 60 : 240));
    ASSERT_TRUE(image->SetVolume(volume.data(), static_cast<int>(t)));
  }
  auto node = qmitk::test::MakeNode(image, "4d");
  node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
  SetLevelWindow(node, 0, 240);
  storage->Add(node);
  auto* manager = mitk::RenderingManager::GetInstance();
  manager->InitializeViews(image->GetTimeGeometry());

  manager->GetTimeNavigationController()->SetSelectedTimeStep(0);
  QImage shot = Grab(window.get());
  EXPECT_TRUE(Near(Voxel(shot, 1, 1), 64, 64, 64)) << qRed(Voxel(shot, 1, 1));
  manager->GetTimeNavigationController()->SetSelectedTimeStep(1);
  shot = Grab(window.get());
  EXPECT_TRUE(Near(Voxel(shot, 1, 1), 255, 255, 255)) << qRed(Voxel(shot, 1, 1));
  // Puts the shared time navigation back to step 0, since the rendering manager is a singleton
  // used by later tests.
  manager->GetTimeNavigationController()->SetSelectedTimeStep(0);
}

namespace
{
  // An 8 x 8 x 8 grey anatomy at the origin with 1 mm voxels (values 20 to 199), shown on its
  // axial slices, and a smaller image above it that only some of the slices cut.
  class SmallImageOverAnatomyTest : public PixelTest
  {
  protected:
    struct Case
    {
      const char* name;
      bool colour;
      double tiltDegrees;  // about the world x axis, then
      double turnDegrees;  // about the world z axis
      double origin[3];
      // Indices of the anatomy's axial slices on which the image is expected to appear.
      std::set<unsigned int> cutSlices;
    };

    void SetUp() override
    {
      PixelTest::SetUp();
      const int size[3] = {8, 8, 8};
      const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
      auto anatomy = qmitk::test::MakeImage(size, spacing, origin, [](int x, int y, int z) {
        // Values stay within 20 to 199, below the small grey image's minimum of 210, so the two
        // can never be confused.
        return static_cast<unsigned char>((13 * x + 29 * y + 7 * z) % 180 + 20);
      });
      storage->Add(ImageNode(anatomy, "anatomy", 0, 255));
      // Fits the views to the 8 mm anatomy, which gives 8 axial slices and 25 px per mm.
      mitk::RenderingManager::GetInstance()->InitializeViews(anatomy->GetTimeGeometry());
    }

    // A 4 x 4 x 3 image of the case, above the anatomy (layer 1). Colour voxels (x, y, z) are
    // (60 x, 60 y, 100 + 50 z); grey ones 210 + 10 z + 4 x + y, brighter than the anatomy.
    static mitk::DataNode::Pointer SmallImage(const Case& c)
    {
      const int size[3] = {4, 4, 3};
      const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
      auto image = c.colour ? RgbImage([](int z) { return static_cast<unsigned char>(100 + 50 * z); })
                            : qmitk::test::MakeImage(size, spacing, origin, [](int x, int y, int z) {
                                return static_cast<unsigned char>(210 + 10 * z + 4 * x + y);
                              });
      auto transform = mitk::AffineTransform3D::New();
      // Rotation and offset become the image's index-to-world transform. Example: with no rotation
      // and origin (2, 2, 5), voxel centres in z lie at 5, 6 and 7, which are exactly the cut
      // slices.
      transform->SetMatrix(mitk::test::RotationAboutXThenZ(c.tiltDegrees, c.turnDegrees));
      transform->SetOffset(mitk::AffineTransform3D::OutputVectorType(c.origin));
      image->GetGeometry()->SetIndexToWorldTransform(transform);
      auto node = ImageNode(image, c.name, 0, 255);
      node->SetIntProperty("layer", 1);
      return node;
    }

    static QRgb VoxelColour(const Case& c, const itk::Index<3>& v)
    {
      if (c.colour)
        return qRgb(static_cast<int>(60 * v[0]), static_cast<int>(60 * v[1]), static_cast<int>(100 + 50 * v[2]));
      const int grey = static_cast<int>(210 + 10 * v[2] + 4 * v[0] + v[1]);
      return qRgb(grey, grey, grey);
    }

    struct Comparison
    {
      int inside = 0;        // pixels whose sample lies in the image
      int wrongInside = 0;   // of those, pixels that do not show the image's voxel
      int wrongOutside = 0;  // pixels whose sample lies outside that differ from the anatomy alone
      std::string first;     // the first wrong pixel
    };

    // Compares the window showing the anatomy and the image with the anatomy alone. The slice
    // is sampled on the anatomy's grid (1 mm squares around integer x and y); a sample within
    // 0.05 voxels of the image's border counts neither as inside nor as outside.
    Comparison Compare(const Case& c, const mitk::BaseGeometry& box, const QImage& alone, const QImage& both) const
    {
      // World points of pixel centres (parallel projection: affine in the pixel position).
      const auto world = [this](double x, double y) {
        mitk::Point2D display;
        display[0] = x + 0.5;
        display[1] = window->height() - y - 0.5;
        mitk::Point3D point;
        window->GetRenderer()->DisplayToWorld(display, point);
        return point;
      };
      const mitk::Point3D topLeft = world(0, 0);
      // Under parallel projection the world point of pixel (x, y) is topLeft + x alongX + y
      // alongY, so DisplayToWorld is needed only three times.
      const mitk::Vector3D alongX = world(1, 0) - topLeft, alongY = world(0, 1) - topLeft;
      const auto& bounds = box.GetBounds();
      const double margin = 0.05;
      Comparison result;
      for (int y = 0; y < both.height(); ++y)
        for (int x = 0; x < both.width(); ++x)
        {
          mitk::Point3D sample = topLeft + alongX * x + alongY * y;
          // Snaps x and y to whole millimetres to match the anatomy's sampling grid, while z stays
          // on the slice plane.
          sample[0] = std::round(sample[0]);
          sample[1] = std::round(sample[1]);
          mitk::Point3D index;
          box.WorldToIndex(sample, index);
          bool inside = true, outside = false;
          for (int a = 0; a < 3; ++a)
          {
            // In index units the image box runs from -0.5 to n - 0.5 around voxel centres 0 to n -
            // 1; for 4 voxels that is -0.5 to 3.5. The margin leaves a strip 0.05 wide on each
            // side that counts as neither inside nor outside.
            const double low = bounds[2 * a] - 0.5, high = bounds[2 * a + 1] - 0.5;
            inside = inside && index[a] >= low + margin && index[a] <= high - margin;
            outside = outside || index[a] < low - margin || index[a] > high + margin;
          }
          const QRgb shown = both.pixel(x, y);
          bool wrong = false;
          if (inside)
          {
            ++result.inside;
            itk::Index<3> voxel;
            // Converting to an integer index picks the voxel whose sample lies nearest.
            box.WorldToIndex(sample, voxel);
            const QRgb expected = VoxelColour(c, voxel);
            wrong = !Near(shown, qRed(expected), qGreen(expected), qBlue(expected));
            result.wrongInside += wrong ? 1 : 0;
          }
          else if (outside)
          {
            // Outside the image the pixel must match the anatomy-only frame exactly.
            wrong = shown != alone.pixel(x, y);
            result.wrongOutside += wrong ? 1 : 0;
          }
          // Only the first wrong pixel is described, giving each failure message one concrete
          // example.
          if (wrong && result.first.empty())
            result.first = "pixel " + std::to_string(x) + "," + std::to_string(y) + " shows " +
                           QColor(shown).name().toStdString() + (inside ? " inside" : " outside, anatomy alone ") +
                           (inside ? "" : QColor(alone.pixel(x, y)).name().toStdString());
        }
      return result;
    }
  };
}

// A colour map of a slab once hid the anatomy under an opaque black rectangle of its footprint
// on the slices that miss it, and colour images drew black around their cut where the slice
// cuts them obliquely or off its grid of samples.
TEST_F(SmallImageOverAnatomyTest, AnImageShowsOnlyWhereTheSliceCutsIt)
{
  const Case cases[] = {
    {"colour", true, 0, 0, {2, 2, 5}, {5, 6, 7}},
    {"grey", false, 0, 0, {2, 2, 5}, {5, 6, 7}},
    {"colour off the slice's grid of samples", true, 0, 0, {2.3, 2.3, 5}, {5, 6, 7}},
    {"colour cut obliquely", true, 45, 30, {2.25, 2, 2.2}, {2, 3, 4, 5, 6}},
    {"grey cut obliquely", false, 45, 30, {2.25, 2, 2.2}, {2, 3, 4, 5, 6}},
  };
  auto* navigation = window->GetRenderer()->GetSliceNavigationController();
  ASSERT_EQ(navigation->GetNumberOfSlices(), 8u);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto node = SmallImage(c);
    storage->Add(node);
    auto* mapper = dynamic_cast<mitk::VtkMapper*>(node->GetMapper(mitk::BaseRenderer::Standard2D));
    // The image's own geometry decides which samples count as inside.
    const auto* box = node->GetData()->GetGeometry();
    for (unsigned int slice = 0; slice < 8; ++slice)
    {
      SCOPED_TRACE("slice " + std::to_string(slice));
      navigation->SetSliceIndex(slice);
      // Both frames are taken on the same slice, first without the image and then with it.
      node->SetVisibility(false);
      const QImage alone = Grab(window.get());
      node->SetVisibility(true);
      const QImage both = Grab(window.get());
      ASSERT_EQ(both.size(), alone.size());

      const Comparison comparison = Compare(c, *box, alone, both);
      EXPECT_EQ(comparison.wrongInside, 0) << comparison.first;
      EXPECT_EQ(comparison.wrongOutside, 0) << comparison.first;
      if (c.cutSlices.count(slice) > 0)
      {
        EXPECT_GT(comparison.inside, 0) << "the image shows";
      }
      else
      {
        EXPECT_EQ(comparison.inside, 0);
        // On a slice that misses the image, the whole frame must equal the anatomy alone, and the
        // image's prop must be hidden.
        EXPECT_TRUE(both == alone) << "the anatomy shows unchanged";
        EXPECT_FALSE(mapper->GetVtkProp(window->GetRenderer())->GetVisibility()) << "nothing is drawn";
      }
    }
    // Removes the node so the next case starts from the anatomy alone.
    storage->Remove(node);
  }
}
