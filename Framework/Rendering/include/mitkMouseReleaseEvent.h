#pragma once

#include "mitkInteractionPositionEvent.h"

namespace mitk
{
  // Mouse release in a render window: buttons held, modifier keys held and the button of the event.
  class MouseReleaseEvent : public InteractionPositionEvent
  {
  public:
    mitkClassMacro(MouseReleaseEvent, InteractionPositionEvent);
    static Pointer New(BaseRenderer* sender, const Point2D& displayPosition, int buttonStates, int modifiers, MouseButtons eventButton)
    {
      Pointer p = new Self(sender, displayPosition, buttonStates, modifiers, eventButton);
      p->UnRegister();
      return p;
    }
    static Pointer New(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition, int buttonStates, int modifiers, MouseButtons eventButton)
    {
      Pointer p = new Self(sender, displayPosition, worldPosition, buttonStates, modifiers, eventButton);
      p->UnRegister();
      return p;
    }

    int GetButtonStates() const { return m_ButtonStates; }
    int GetModifiers() const { return m_Modifiers; }
    MouseButtons GetEventButton() const { return m_EventButton; }

  protected:
    MouseReleaseEvent(BaseRenderer* sender, const Point2D& displayPosition, int buttonStates, int modifiers, MouseButtons eventButton)
      : InteractionPositionEvent(sender, displayPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers), m_EventButton(eventButton)
    {
    }
    MouseReleaseEvent(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition, int buttonStates, int modifiers, MouseButtons eventButton)
      : InteractionPositionEvent(sender, displayPosition, worldPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers), m_EventButton(eventButton)
    {
    }
    ~MouseReleaseEvent() override = default;

  private:
    int m_ButtonStates;
    int m_Modifiers;
    MouseButtons m_EventButton;
  };
}
