/*
 * Observes events no interactor handled and turns them into 2D navigation. A left press without
 * modifiers, and a left drag, move the crosshair; a right drag zooms; a middle drag pans. The
 * wheel and the Up/Down/PageUp/PageDown keys step the sender's slice. Presses set m_Mode, and
 * releases or handled events clear it. m_LastDisplayPoint keeps the previous pointer position for
 * move deltas.
 */
#include "mitkDisplayInteractor.h"

#include "mitkBaseRenderer.h"
#include "mitkInteractionKeyEvent.h"
#include "mitkMouseMoveEvent.h"
#include "mitkMousePressEvent.h"
#include "mitkMouseReleaseEvent.h"
#include "mitkMouseWheelEvent.h"

#include <cmath>

// Selects the slice through the point in every other 2D renderer sharing the sender's data
// storage; the sender itself is skipped.
void mitk::DisplayInteractor::MoveCrosshair(BaseRenderer* sender, const Point3D& point)
{
  if (!sender)
    return;
  for (BaseRenderer* renderer : BaseRenderer::GetAllInstances())
  {
    if (renderer == sender || !renderer->Is2D() || renderer->GetDataStorage() != sender->GetDataStorage())
      continue;
    renderer->GetSliceNavigationController()->SelectSliceByPoint(point);
  }
}

void mitk::DisplayInteractor::Notify(InteractionEvent* event, bool handled)
{
  BaseRenderer* renderer = event ? event->GetSender() : nullptr;
  if (!renderer || !renderer->Is2D())
    return;
  // An event an interactor consumed ends any drag, so the two never mix.
  if (handled)
  {
    m_Mode = Mode::None;
    return;
  }
  SliceNavigationController* snc = renderer->GetSliceNavigationController();

  if (auto* press = dynamic_cast<MousePressEvent*>(event))
  {
    // Recorded on every press, so the first move's delta starts at the press.
    m_LastDisplayPoint = press->GetPointerPositionOnScreen();
    switch (press->GetEventButton())
    {
      case InteractionEvent::LeftMouseButton:
        if (press->GetModifiers() == InteractionEvent::NoKey)
        {
          m_Mode = Mode::Crosshair;
          MoveCrosshair(renderer, press->GetPositionInWorld());
        }
        break;
      case InteractionEvent::RightMouseButton:
        m_Mode = Mode::Zoom;
        break;
      case InteractionEvent::MiddleMouseButton:
        m_Mode = Mode::Pan;
        break;
      default:
        break;
    }
    return;
  }
  if (auto* move = dynamic_cast<MouseMoveEvent*>(event))
  {
    const Point2D p = move->GetPointerPositionOnScreen();
    const Vector2D delta = p - m_LastDisplayPoint;
    m_LastDisplayPoint = p;
    // The mode alone is not enough: the matching button must still be held in this move's button
    // state.
    if (m_Mode == Mode::Crosshair && (move->GetButtonStates() & InteractionEvent::LeftMouseButton))
      MoveCrosshair(renderer, move->GetPositionInWorld());
    else if (m_Mode == Mode::Zoom && (move->GetButtonStates() & InteractionEvent::RightMouseButton))
      renderer->GetCameraController()->Zoom(std::exp(delta[1] * 0.01));
    else if (m_Mode == Mode::Pan && (move->GetButtonStates() & InteractionEvent::MiddleMouseButton))
      renderer->GetCameraController()->MoveBy(delta);
    // The zoom factor is exp(0.01·dy): 100 pixels give about 2.72 and -100 about 0.37, so moving
    // back by the same amount restores the zoom exactly.
    return;
  }
  if (dynamic_cast<MouseReleaseEvent*>(event))
  {
    m_Mode = Mode::None;
    return;
  }
  if (auto* wheel = dynamic_cast<MouseWheelEvent*>(event))
  {
    // One slice per wheel event, whatever the delta's size.
    const int step = wheel->GetWheelDelta() > 0 ? 1 : (wheel->GetWheelDelta() < 0 ? -1 : 0);
    const int next = static_cast<int>(snc->GetSliceIndex()) + step;
    // Stepping below slice 0 is skipped; no upper bound is checked here.
    if (step != 0 && next >= 0)
      snc->SetSliceIndex(static_cast<unsigned int>(next));
    return;
  }
  if (auto* key = dynamic_cast<InteractionKeyEvent*>(event))
  {
    int step = 0;
    // Any other key leaves step at 0 and changes nothing.
    if (key->GetKey() == "Up" || key->GetKey() == "PageUp")
      step = 1;
    else if (key->GetKey() == "Down" || key->GetKey() == "PageDown")
      step = -1;
    const int next = static_cast<int>(snc->GetSliceIndex()) + step;
    if (step != 0 && next >= 0)
      snc->SetSliceIndex(static_cast<unsigned int>(next));
  }
}
