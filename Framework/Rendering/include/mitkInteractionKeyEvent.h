#pragma once

#include "mitkInteractionEvent.h"

namespace mitk
{
  // A key pressed while a render window has the focus. Keys are named as in event
  // configuration files: a printable character ("a", "+") or a name ("Escape", "Up", "PageDown").
  class InteractionKeyEvent : public InteractionEvent
  {
  public:
    mitkClassMacro(InteractionKeyEvent, InteractionEvent);
    static Pointer New(BaseRenderer* sender, const std::string& key, int modifiers)
    {
      Pointer p = new Self(sender, key, modifiers);
      p->UnRegister();
      return p;
    }

    const std::string& GetKey() const { return m_Key; }
    int GetModifiers() const { return m_Modifiers; }

  protected:
    InteractionKeyEvent(BaseRenderer* sender, const std::string& key, int modifiers)
      : InteractionEvent(sender), m_Key(key), m_Modifiers(modifiers)
    {
    }
    ~InteractionKeyEvent() override = default;

  private:
    std::string m_Key;
    int m_Modifiers;
  };
}
