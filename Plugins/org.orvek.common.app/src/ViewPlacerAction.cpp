/*
 * Maps each view position to a menu text, a one-letter shortcut and the camera controller call
 * that turns the 3D view. The constructor reads the text and shortcut from this table, and Run
 * calls the stored member function on the 3D renderer's controller.
 */
#include "ViewPlacerAction.h"

#include <OrvekView.h>
#include <mitkBaseRenderer.h>
#include <mitkCameraController.h>

#include <QWidget>

namespace
{
  struct Placement
  {
    const char* text;
    Qt::Key key;
    void (mitk::CameraController::*turn)();
  };

  // Indexed by ViewPosition, so the rows must stay in enum order: Left is row 0 and Posterior is
  // row 5.
  const Placement Placements[] = {
    {"Left", Qt::Key_L, &mitk::CameraController::SetViewToSinister},
    {"Right", Qt::Key_R, &mitk::CameraController::SetViewToDexter},
    {"Superior", Qt::Key_S, &mitk::CameraController::SetViewToCranial},
    {"Inferior", Qt::Key_I, &mitk::CameraController::SetViewToCaudal},
    {"Anterior", Qt::Key_A, &mitk::CameraController::SetViewToAnterior},
    {"Posterior", Qt::Key_P, &mitk::CameraController::SetViewToPosterior},
  };
}

ViewPlacerAction::ViewPlacerAction(ViewPosition position, QWidget* parent)
  : QAction(parent), m_Position(position)
{
  // There is no range check, so position must be one of the six enum values.
  const Placement& placement = Placements[position];
  setText(placement.text);
  setShortcut(QKeySequence(placement.key));
  connect(this, &QAction::triggered, this, &ViewPlacerAction::Run);
}

void ViewPlacerAction::Run()
{
  // With no 3D renderer or no camera controller, the action does nothing.
  mitk::BaseRenderer* renderer = Orvek::View::Get3DRenderer();
  if (!renderer)
    return;
  mitk::CameraController* controller = renderer->GetCameraController();
  if (!controller)
    return;
  (controller->*Placements[m_Position].turn)();
}
