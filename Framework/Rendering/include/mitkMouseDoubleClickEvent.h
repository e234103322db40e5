#pragma once

#include "mitkMouseButtonEvent.h"

namespace mitk
{
  // Mouse double click in a render window: buttons held, modifier keys held and the button of the event.
  class MouseDoubleClickEvent : public MouseButtonEvent
  {
  public:
    mitkClassMacro(MouseDoubleClickEvent, MouseButtonEvent);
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

  protected:
    using MouseButtonEvent::MouseButtonEvent;
    ~MouseDoubleClickEvent() override = default;
  };
}
