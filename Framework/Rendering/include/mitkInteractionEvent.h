/*
 * Gives every interaction event the renderer it came from, plus the button and modifier flags that
 * the concrete events store as plain ints; each flag is its own bit, so Shift with Control held is
 * 0x1 | 0x2 = 0x3, and NoButton or NoKey (0) means none held.
 */
#pragma once

#include <mitkCommon.h>

#include <itkLightObject.h>

#include <string>

namespace mitk
{
  class BaseRenderer;

  // Base of every event that reaches the interaction layer; knows the renderer that sent it.
  class InteractionEvent : public itk::LightObject
  {
  public:
    mitkClassMacroItkParent(InteractionEvent, itk::LightObject);

    enum MouseButtons
    {
      NoButton = 0x0,
      LeftMouseButton = 0x1,
      RightMouseButton = 0x2,
      MiddleMouseButton = 0x4
    };

    enum ModifierKeys
    {
      NoKey = 0x0,
      ShiftKey = 0x1,
      ControlKey = 0x2,
      AltKey = 0x4
    };

    BaseRenderer* GetSender() const { return m_Sender; }
    void SetSender(BaseRenderer* sender) { m_Sender = sender; }

  protected:
    explicit InteractionEvent(BaseRenderer* sender) : m_Sender(sender) {}
    ~InteractionEvent() override = default;

  private:
    BaseRenderer* m_Sender;
  };
}
