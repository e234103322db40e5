#pragma once

#include "mitkInteractionPositionEvent.h"

namespace mitk
{
  // Mouse double click in a render window: buttons held, modifier keys held and the button of the event.
  class MouseDoubleClickEvent : public InteractionPositionEvent
  {
  public:
    mitkClassMacro(MouseDoubleClickEvent, InteractionPositionEvent);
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
    MouseDoubleClickEvent(BaseRenderer* sender, const Point2D& displayPosition, int buttonStates, int modifiers, MouseButtons eventButton)
      : InteractionPositionEvent(sender, displayPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers), m_EventButton(eventButton)
    {
    }
    MouseDoubleClickEvent(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition, int buttonStates, int modifiers, MouseButtons eventButton)
      : InteractionPositionEvent(sender, displayPosition, worldPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers), m_EventButton(eventButton)
    {
    }
    ~MouseDoubleClickEvent() override = default;

  private:
    int m_ButtonStates;
    int m_Modifiers;
    MouseButtons m_EventButton;
  };
}
