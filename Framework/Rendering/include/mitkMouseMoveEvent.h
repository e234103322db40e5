/*
 * A move event holds only the held buttons and modifiers; having no event button, it derives from
 * InteractionPositionEvent directly rather than from MouseButtonEvent.
 */
#pragma once

#include "mitkInteractionPositionEvent.h"

namespace mitk
{
  // Mouse move in a render window: buttons held, modifier keys held.
  class MouseMoveEvent : public InteractionPositionEvent
  {
  public:
    mitkClassMacro(MouseMoveEvent, InteractionPositionEvent);
    static Pointer New(BaseRenderer* sender, const Point2D& displayPosition, int buttonStates, int modifiers)
    {
      // A new object starts with one reference; the Pointer adds a second and UnRegister drops
      // back to one, so the returned pointer is the sole owner.
      Pointer p = new Self(sender, displayPosition, buttonStates, modifiers);
      p->UnRegister();
      return p;
    }
    static Pointer New(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition, int buttonStates, int modifiers)
    {
      Pointer p = new Self(sender, displayPosition, worldPosition, buttonStates, modifiers);
      p->UnRegister();
      return p;
    }

    // An OR of MouseButtons bits, for example 0x1 | 0x4 = 0x5 while dragging with the left and
    // middle buttons held.
    int GetButtonStates() const { return m_ButtonStates; }
    int GetModifiers() const { return m_Modifiers; }

  protected:
    MouseMoveEvent(BaseRenderer* sender, const Point2D& displayPosition, int buttonStates, int modifiers)
      : InteractionPositionEvent(sender, displayPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers)
    {
    }
    MouseMoveEvent(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition, int buttonStates, int modifiers)
      : InteractionPositionEvent(sender, displayPosition, worldPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers)
    {
    }
    ~MouseMoveEvent() override = default;

  private:
    int m_ButtonStates;
    int m_Modifiers;
  };
}
