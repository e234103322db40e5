/*
 * A wheel event carries the held buttons, the modifiers and the signed wheel delta; it derives
 * from InteractionPositionEvent directly, so its position comes from there and the delta is its
 * only wheel data.
 */
#pragma once

#include "mitkInteractionPositionEvent.h"

namespace mitk
{
  // Mouse wheel turned in a render window; a positive delta turns away from the user.
  class MouseWheelEvent : public InteractionPositionEvent
  {
  public:
    mitkClassMacro(MouseWheelEvent, InteractionPositionEvent);
    static Pointer New(BaseRenderer* sender, const Point2D& displayPosition, int buttonStates, int modifiers, int wheelDelta)
    {
      // Same reference counting as the other events: the object starts at one reference, the
      // Pointer takes a second and UnRegister leaves the returned pointer as its only owner.
      Pointer p = new Self(sender, displayPosition, buttonStates, modifiers, wheelDelta);
      p->UnRegister();
      return p;
    }
    static Pointer New(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition, int buttonStates, int modifiers, int wheelDelta)
    {
      Pointer p = new Self(sender, displayPosition, worldPosition, buttonStates, modifiers, wheelDelta);
      p->UnRegister();
      return p;
    }

    int GetButtonStates() const { return m_ButtonStates; }
    int GetModifiers() const { return m_Modifiers; }
    // Passed through unchanged from the sender; a negative value turns towards the user, and 0 is
    // stored as given.
    int GetWheelDelta() const { return m_WheelDelta; }

  protected:
    MouseWheelEvent(BaseRenderer* sender, const Point2D& displayPosition, int buttonStates, int modifiers, int wheelDelta)
      : InteractionPositionEvent(sender, displayPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers), m_WheelDelta(wheelDelta)
    {
    }
    MouseWheelEvent(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition, int buttonStates, int modifiers, int wheelDelta)
      : InteractionPositionEvent(sender, displayPosition, worldPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers), m_WheelDelta(wheelDelta)
    {
    }
    ~MouseWheelEvent() override = default;

  private:
    int m_ButtonStates;
    int m_Modifiers;
    int m_WheelDelta;
  };
}
