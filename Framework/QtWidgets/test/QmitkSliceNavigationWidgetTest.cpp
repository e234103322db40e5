/*
 * Checks that QmitkSliceNavigationWidget and a slice or time navigation controller follow each
 * other both ways. A helper builds a 4 x 5 x 6 voxel image geometry inside a proportional time
 * geometry, and each test hands it to the controller. The widget stays disabled until its
 * controller has such a geometry.
 */
#include <QmitkSliceNavigationWidget.h>

#include <mitkGeometry3D.h>
#include <mitkProportionalTimeGeometry.h>

#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace
{
  // An image geometry of 4 x 5 x 6 voxels with the given number of time steps.
  mitk::TimeGeometry::Pointer MakeGeometry(unsigned int timeSteps)
  {
    auto geometry = mitk::Geometry3D::New();
    // Min/max pairs per axis, so z holds 6 slices.
    mitk::BoundsArrayType bounds{{0, 4, 0, 5, 0, 6}};
    geometry->SetBounds(bounds);
    geometry->SetImageGeometry(true);
    auto time = mitk::ProportionalTimeGeometry::New();
    time->Initialize(geometry, timeSteps);
    return time.GetPointer();
  }
}

TEST(SliceNavigationWidget, SliderAndControllerFollowEachOther)
{
  auto controller = mitk::SliceNavigationController::New();
  QmitkSliceNavigationWidget widget("Axial");
  widget.SetSliceNavigationController(controller);
  EXPECT_FALSE(widget.isEnabled());

  auto geometry = MakeGeometry(1);
  controller->SetInputWorldTimeGeometry(geometry);
  controller->SetViewDirection(mitk::AnatomicalPlane::Axial);
  controller->Update();
  EXPECT_TRUE(widget.isEnabled());
  // Axial slices step along z: 6 slices give indices 0 to 5.
  EXPECT_EQ(widget.GetMaximum(), 5);
  EXPECT_EQ(widget.GetSlider()->value(), static_cast<int>(controller->GetSliceIndex()));

  // Either control drives the controller, and the other control follows its value.
  widget.GetSlider()->setValue(1);
  EXPECT_EQ(controller->GetSliceIndex(), 1u);
  EXPECT_EQ(widget.GetSpinBox()->value(), 1);
  widget.GetSpinBox()->setValue(4);
  EXPECT_EQ(controller->GetSliceIndex(), 4u);
  EXPECT_EQ(widget.GetSlider()->value(), 4);

  controller->SetSliceIndex(0);
  EXPECT_EQ(widget.GetSlider()->value(), 0);
  EXPECT_EQ(widget.GetSpinBox()->value(), 0);

  // Unbound, the widget no longer follows the controller.
  widget.SetSliceNavigationController(nullptr);
  // Once unbound, the widget stays disabled and keeps 0 rather than 3.
  controller->SetSliceIndex(3);
  EXPECT_FALSE(widget.isEnabled());
  EXPECT_EQ(widget.GetSlider()->value(), 0);
}

TEST(SliceNavigationWidget, TimeSteps)
{
  auto controller = mitk::TimeNavigationController::New();
  QmitkSliceNavigationWidget widget("Time");
  widget.SetTimeNavigationController(controller);
  EXPECT_FALSE(widget.isEnabled());
  auto geometry = MakeGeometry(3);
  controller->SetInputWorldTimeGeometry(geometry);
  // Three time steps give steps 0 to 2.
  EXPECT_EQ(widget.GetMaximum(), 2);
  widget.GetSlider()->setValue(2);
  EXPECT_EQ(controller->GetSelectedTimeStep(), 2u);
  controller->SetSelectedTimeStep(1);
  EXPECT_EQ(widget.GetSpinBox()->value(), 1);
}
