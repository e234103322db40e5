/*
 * Drives a QmitkStdMultiWidget with synthetic Qt wheel, key and mouse events sent to its axial
 * window. The tests check slice stepping, crosshair placement, and that a data interactor takes a
 * drag before the crosshair does. The fixture shows a 20 x 20 x 20 image with voxel value 10 x
 * through the 2D image mapper and resets the crosshair. It then processes events so the windows
 * are laid out before any test maps world points to widget pixels with ToWidget.
 */
#include "QmitkRenderingTestHelpers.h"

#include <QmitkStdMultiWidget.h>

#include <mitkAffineImageCropperInteractor.h>
#include <mitkDataStorage.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkRenderingManager.h>
#include <mitkTestingGeometry.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace
{
  // Widget position of a world point in a 2D window.
  QPointF ToWidget(QmitkRenderWindow* window, const mitk::Point3D& world)
  {
    mitk::Point2D display;
    window->GetRenderer()->WorldToDisplay(world, display);
    const qreal dpr = window->devicePixelRatioF();
    // Display coordinates are device pixels with y pointing up, while Qt events want logical
    // pixels with y pointing down. Example: with dpr 2 and height 200, display (100, 50) becomes
    // widget (50, 174).
    return QPointF(display[0] / dpr, window->height() - 1 - display[1] / dpr);
  }

  void SendMouse(QWidget* target, QEvent::Type type, const QPointF& pos, Qt::MouseButton button,
                 Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    // The global position is derived from the local one, so both coordinates of the event name the
    // same point.
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
  }

  using mitk::test::P;

  class WindowEvents : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      storage = mitk::DataStorage::New();
      const int size[3] = {20, 20, 20};
      const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
      auto image = qmitk::test::MakeImage(size, spacing, origin, [](int x, int, int) { return x * 10; });
      auto node = qmitk::test::MakeNode(image, "image");
      node->SetMapper(mitk::BaseRenderer::Standard2D, mitk::ImageVtkMapper2D::New());
      storage->Add(node);
      widget = std::make_unique<QmitkStdMultiWidget>(nullptr, Qt::WindowFlags(), "events");
      widget->resize(402, 402);
      widget->SetDataStorage(storage);
      widget->ResetCrosshair();
      widget->show();
      // Lets show and layout finish, so the render windows have their final sizes before any event
      // or coordinate mapping uses them.
      QApplication::processEvents();
      axial = widget->GetRenderWindow1();
    }

    mitk::DataStorage::Pointer storage;
    std::unique_ptr<QmitkStdMultiWidget> widget;
    QmitkRenderWindow* axial = nullptr;
  };
}

TEST_F(WindowEvents, WheelAndKeysStepThroughSlices)
{
  auto* snc = axial->GetSliceNavigationController();
  const unsigned int start = snc->GetSliceIndex();
  const QPointF centre(axial->width() / 2.0, axial->height() / 2.0);
  // An angle delta of 120 is one wheel notch. The test expects it to raise the slice index by
  // exactly one.
  QWheelEvent up(centre, axial->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(axial, &up);
  EXPECT_EQ(snc->GetSliceIndex(), start + 1);

  // Two presses take the index from start + 1 down to start - 1, one slice per press.
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(axial, &pageDown);
  QApplication::sendEvent(axial, &pageDown);
  EXPECT_EQ(snc->GetSliceIndex(), start - 1);
}

TEST_F(WindowEvents, LeftClickPlacesTheCrosshair)
{
  // The click lands at x = 4.2 and y = 13.1. The expectations below show the selected position
  // snapping to voxel centres at 4 and 13, since spacing is 1 and the origin is 0.
  const QPointF pos = ToWidget(axial, P(4.2, 13.1, 10));
  SendMouse(axial, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
  SendMouse(axial, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
  const mitk::Point3D selected = widget->GetSelectedPosition();
  EXPECT_NEAR(selected[0], 4.0, 1e-9);
  EXPECT_NEAR(selected[1], 13.0, 1e-9);
  EXPECT_NEAR(selected[2], 10.0, 1e-9); // the axial slice itself stays
}

TEST_F(WindowEvents, DragsReachADataInteractorBeforeTheCrosshair)
{
  // The box spans x and y from 2 to 6 and all of z, so the axial slice at z = 10 cuts it and the
  // press at (4, 4) lands inside.
  auto box = qmitk::test::MakeBox(2, 6, 2, 6, 0, 20);
  auto boxNode = qmitk::test::MakeNode(box, "box");
  storage->Add(boxNode);
  auto interactor = mitk::AffineImageCropperInteractor::New();
  // Without its state machine and event configuration the interactor could not react, and the drag
  // checks would mean nothing.
  ASSERT_TRUE(interactor->LoadStateMachine("ClippingPlaneInteraction3D.xml", "MitkDataTypesExt"));
  ASSERT_TRUE(interactor->SetEventConfig("CropperDeformationConfig.xml", "MitkDataTypesExt"));
  interactor->SetDataNode(boxNode);
  // A crosshair move would change the sagittal slice, so an unchanged index shows that the
  // interactor consumed the press.
  const unsigned int sagittalSlice = widget->GetRenderWindow2()->GetSliceNavigationController()->GetSliceIndex();
  const mitk::Point3D origin = box->GetGeometry(0)->GetOrigin();

  const QPointF start = ToWidget(axial, P(4, 4, 10));
  const QPointF end = ToWidget(axial, P(9, 4, 10));
  // A button-less move to the start point precedes the press, in the same order as real pointer
  // input.
  SendMouse(axial, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
  SendMouse(axial, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  SendMouse(axial, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  SendMouse(axial, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);

  const mitk::Point3D moved = box->GetGeometry(0)->GetOrigin();
  // The 5 mm drag along x should move the box origin by 5 in x and 0 in y. The tolerance of 0.3
  // absorbs the rounding of world points to pixels.
  EXPECT_NEAR(moved[0] - origin[0], 5.0, 0.3);
  EXPECT_NEAR(moved[1] - origin[1], 0.0, 0.3);
  // The interactor took the press: the crosshair did not move.
  EXPECT_EQ(widget->GetRenderWindow2()->GetSliceNavigationController()->GetSliceIndex(), sagittalSlice);
}
