/*
 * Renders a 20-voxel ball image in a four-window multi-widget and checks the windows from their
 * screenshot. The test checks window names and view directions and the plane helper nodes in the
 * storage. It checks the crosshair before and after a reset, then grabs the whole widget and
 * counts near-matching pixels inside each window's rectangle. Last, it moves the crosshair and
 * then detaches the storage.
 */
#include "QmitkRenderingTestHelpers.h"

#include <QmitkStdMultiWidget.h>

#include <mitkDataStorage.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkRenderingManager.h>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
  // Counts pixels of a window's part of the screenshot that are close to the colour.
  int CountColour(const QImage& shot, const QRect& area, int r, int g, int b)
  {
    // QRect bottom() and right() are the last rows and columns inside, so the inclusive loops
    // cover the area exactly. A tolerance of 40 lets shaded pixels count, e.g. a grey of 182
    // counts as 200.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (qmitk::test::Near(shot.pixel(x, y), r, g, b, 40))
          ++count;
    return count;
  }

  // The ball's centre sits at 9.5 in voxel indices. Its value falls by 20 per voxel of distance
  // and is 0 from distance 8 on. The voxels nearest the centre are at d = 0.87 and hold 182.
  mitk::Image::Pointer Ball()
  {
    const int size[3] = {20, 20, 20};
    const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    return qmitk::test::MakeImage(size, spacing, origin, [](int x, int y, int z) {
      const double d = std::sqrt((x - 9.5) * (x - 9.5) + (y - 9.5) * (y - 9.5) + (z - 9.5) * (z - 9.5));
      return static_cast<unsigned char>(d < 8 ? 200 - 20 * d : 0);
    });
  }
}

TEST(StdMultiWidget, FourWindowsWithAnImageAndTheCrosshair)
{
  auto storage = mitk::DataStorage::New();
  auto image = Ball();
  auto node = qmitk::test::MakeNode(image, "ball");
  node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
  mitk::ImageVtkMapper2D::SetDefaultProperties(node);
  storage->Add(node);

  QmitkStdMultiWidget widget(nullptr, Qt::WindowFlags(), "stdmulti");
  widget.resize(602, 602);
  widget.SetDataStorage(storage);

  // Names and view directions of the four windows.
  const char* names[] = {"stdmulti.widget0", "stdmulti.widget1", "stdmulti.widget2", "stdmulti.widget3"};
  for (int i = 0; i < 4; ++i)
  {
    ASSERT_NE(widget.GetRenderWindow(names[i]), nullptr);
    EXPECT_EQ(mitk::BaseRenderer::GetRenderWindowByName(names[i]), widget.GetRenderWindows()[i]->GetRenderWindow());
  }
  EXPECT_EQ(widget.GetRenderWindow4()->GetRenderer()->GetMapperID(), mitk::BaseRenderer::Standard3D);
  EXPECT_EQ(widget.GetRenderWindow2()->GetSliceNavigationController()->GetViewDirection(),
            mitk::AnatomicalPlane::Sagittal);
  // The slice planes are helper nodes of the storage.
  for (int i = 0; i < 3; ++i)
  {
    ASSERT_TRUE(storage->Exists(widget.GetWidgetPlane(i)));
    bool helper = false;
    widget.GetWidgetPlane(i)->GetBoolProperty("helper object", helper);
    EXPECT_TRUE(helper);
  }

  // Before any geometry the crosshair has no place.
  EXPECT_GE(std::abs(widget.GetSelectedPosition()[0]), 9999.0);

  widget.ResetCrosshair();
  const mitk::Point3D centre = widget.GetSelectedPosition();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(centre[i], 10.0, 1e-9) << "middle slices of 20 voxels";

  widget.show();
  QApplication::processEvents();
  // Converted to RGB32 so pixel() gives plain RGB whatever format the grab had. The picture is
  // also saved in the test binary folder.
  const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString path = QDir(AXONEL_TEST_BINARY_DIR).filePath("stdmultiwidget.png");
  ASSERT_TRUE(shot.save(path));

  // Each 2D window shows the bright centre of the ball and the lines of the two other planes.
  for (int i = 0; i < 3; ++i)
  {
    QmitkRenderWindow* window = widget.GetRenderWindows()[i];
    // The grab covers the whole multi-widget, so the window's origin is mapped into widget
    // coordinates.
    const QRect area(window->mapTo(&widget, QPoint(0, 0)), window->size());
    EXPECT_GT(CountColour(shot, area, 200, 200, 200), 0) << names[i];
    const int red = CountColour(shot, area, 255, 0, 0);
    const int green = CountColour(shot, area, 0, 255, 0);
    const int blue = CountColour(shot, area, 0, 0, 255);
    // A window shows every plane colour but its own: window 0 has no red, window 1 no green and
    // window 2 no blue.
    EXPECT_EQ(red > 0, i != 0) << names[i];
    EXPECT_EQ(green > 0, i != 1) << names[i];
    EXPECT_EQ(blue > 0, i != 2) << names[i];
  }
  // The 3D window draws the outlines of all three planes.
  QmitkRenderWindow* volume = widget.GetRenderWindow4();
  const QRect area(volume->mapTo(&widget, QPoint(0, 0)), volume->size());
  EXPECT_GT(CountColour(shot, area, 255, 0, 0), 0);
  EXPECT_GT(CountColour(shot, area, 0, 255, 0), 0);
  EXPECT_GT(CountColour(shot, area, 0, 0, 255), 0);

  // Moving the crosshair moves the slices.
  mitk::Point3D target;
  // The test expects the selected position to land on whole numbers: 3.2 gives 3, 15.7 gives 16
  // and 7.4 gives 7.
  target[0] = 3.2;
  target[1] = 15.7;
  target[2] = 7.4;
  widget.SetSelectedPosition(target);
  const mitk::Point3D moved = widget.GetSelectedPosition();
  EXPECT_NEAR(moved[0], 3.0, 1e-9);
  EXPECT_NEAR(moved[1], 16.0, 1e-9);
  EXPECT_NEAR(moved[2], 7.0, 1e-9);

  // Detaching the storage takes the plane helper nodes out of it.
  widget.SetDataStorage(nullptr);
  EXPECT_FALSE(storage->Exists(widget.GetWidgetPlane(0)));
}
