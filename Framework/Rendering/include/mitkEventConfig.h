#pragma once

#include <map>
#include <string>
#include <vector>

namespace mitk
{
  class InteractionEvent;

  // Maps concrete user events to the event variant names a state machine reacts to.
  // File format:
  //   <config>
  //     <event_variant class="MousePressEvent" name="StartTranslate">
  //       <attribute name="EventButton" value="LeftMouseButton"/>
  //       <attribute name="Modifiers" value="Ctrl,Shift"/>
  //     </event_variant>
  //     <param name="..." value="..."/>
  //   </config>
  // Attributes: EventButton, ButtonState, Modifiers, Key, WheelDirection ("up" or "down").
  // An attribute left out must have its empty value (no button, no key) to match.
  class EventConfig
  {
  public:
    struct Variant
    {
      std::string name;
      std::string eventClass;
      int eventButton = 0;
      int buttonStates = 0;
      int modifiers = 0;
      std::string key;
      int wheelDirection = 0; // 1 up, -1 down, 0 any
    };

    EventConfig() = default;

    // Loads a file by module name; adds its variants to those already known. Errors go to the log.
    bool Load(const std::string& fileName, const std::string& moduleName = "MitkCore");
    bool LoadFromString(const std::string& xml);

    bool IsValid() const { return !m_Variants.empty(); }
    void Clear();

    // Names of every variant the event matches, in file order.
    std::vector<std::string> GetMatchingVariants(const InteractionEvent* event) const;
    std::string GetParameter(const std::string& name, const std::string& fallback = std::string()) const;
    const std::vector<Variant>& GetVariants() const { return m_Variants; }

  private:
    std::vector<Variant> m_Variants;
    std::map<std::string, std::string> m_Parameters;
  };
}
