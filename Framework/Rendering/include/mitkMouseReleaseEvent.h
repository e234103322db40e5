/*
 * Release events keep their buttons, modifiers and released button in MouseButtonEvent and inherit
 * its constructors; their own class macro gives them the class name that an event config's class
 * attribute can match.
 */
#pragma once

#include "mitkMouseButtonEvent.h"

namespace mitk
{
  // Mouse release in a render window: buttons held, modifier keys held and the button of the event.
  class MouseReleaseEvent : public MouseButtonEvent
  {
  public:
    mitkClassMacro(MouseReleaseEvent, MouseButtonEvent);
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
    // A protected destructor means the object is only deleted through its reference count, as the
    // Pointer returned by New arranges.
    ~MouseReleaseEvent() override = default;
  };
}
