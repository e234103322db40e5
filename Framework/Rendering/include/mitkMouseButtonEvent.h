#pragma once

#include "mitkInteractionPositionEvent.h"

namespace mitk
{
  // What mouse press, release and double-click events carry: buttons held, modifier keys held
  // and the button of the event. Only the state is shared: it has no class macro of its own, so
  // the class hierarchy of those events goes straight on to InteractionPositionEvent and event
  // configs cannot name it.
  class MouseButtonEvent : public InteractionPositionEvent
  {
  public:
    int GetButtonStates() const { return m_ButtonStates; }
    int GetModifiers() const { return m_Modifiers; }
    MouseButtons GetEventButton() const { return m_EventButton; }

  protected:
    MouseButtonEvent(BaseRenderer* sender, const Point2D& displayPosition, int buttonStates, int modifiers, MouseButtons eventButton)
      : InteractionPositionEvent(sender, displayPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers), m_EventButton(eventButton)
    {
    }
    MouseButtonEvent(BaseRenderer* sender, const Point2D& displayPosition, const Point3D& worldPosition, int buttonStates, int modifiers, MouseButtons eventButton)
      : InteractionPositionEvent(sender, displayPosition, worldPosition), m_ButtonStates(buttonStates), m_Modifiers(modifiers), m_EventButton(eventButton)
    {
    }
    ~MouseButtonEvent() override = default;

  private:
    int m_ButtonStates;
    int m_Modifiers;
    MouseButtons m_EventButton;
  };
}
