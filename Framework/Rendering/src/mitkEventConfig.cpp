/*
 * Reads XML event configurations and answers which variant names an event matches. Each variant
 * names an event class plus button, modifier, key and wheel attributes; free name-value params may
 * sit beside them. Load fetches the text from module resources. LoadFromString parses into
 * temporaries and appends only when the whole document is valid, so a failed load leaves earlier
 * content. Loads accumulate: variants are appended in order, and later parameters replace earlier
 * ones with the same name. Clear empties both.
 */
#include "mitkEventConfig.h"

#include "mitkInteractionKeyEvent.h"
#include "mitkInteractionResources.h"
#include "mitkMouseButtonEvent.h"
#include "mitkMouseMoveEvent.h"
#include "mitkMouseWheelEvent.h"

#include <mitkLogMacros.h>

#include <tinyxml2.h>

#include <algorithm>
#include <sstream>

namespace
{
  // Text that is all whitespace becomes empty.
  std::string Trim(const std::string& s)
  {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
      return std::string();
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
  }

  // " Shift , ,Ctrl" yields Shift and Ctrl; empty items are dropped.
  std::vector<std::string> SplitList(const std::string& s)
  {
    std::vector<std::string> parts;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ','))
    {
      item = Trim(item);
      if (!item.empty())
        parts.push_back(item);
    }
    return parts;
  }

  // ORs the named bits, so "LeftMouseButton,MiddleMouseButton" gives both. NoButton adds nothing,
  // an empty value gives 0 and succeeds, and any unknown name fails.
  bool ParseButtons(const std::string& value, int& out)
  {
    out = 0;
    for (const auto& b : SplitList(value))
    {
      if (b == "LeftMouseButton")
        out |= mitk::InteractionEvent::LeftMouseButton;
      else if (b == "RightMouseButton")
        out |= mitk::InteractionEvent::RightMouseButton;
      else if (b == "MiddleMouseButton")
        out |= mitk::InteractionEvent::MiddleMouseButton;
      else if (b != "NoButton")
        return false;
    }
    return true;
  }

  // "Ctrl" and "Control" set the same bit.
  bool ParseModifiers(const std::string& value, int& out)
  {
    out = 0;
    for (const auto& m : SplitList(value))
    {
      if (m == "Shift")
        out |= mitk::InteractionEvent::ShiftKey;
      else if (m == "Ctrl" || m == "Control")
        out |= mitk::InteractionEvent::ControlKey;
      else if (m == "Alt")
        out |= mitk::InteractionEvent::AltKey;
      else if (m != "None")
        return false;
    }
    return true;
  }

  // The event classes a variant may name; any other name rejects the document.
  bool IsKnownClass(const std::string& c)
  {
    static const char* known[] = {"InteractionEvent", "InteractionPositionEvent", "MousePressEvent",
                                  "MouseReleaseEvent", "MouseMoveEvent", "MouseDoubleClickEvent",
                                  "MouseWheelEvent", "InteractionKeyEvent"};
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return c == k; });
  }
}

void mitk::EventConfig::Clear()
{
  m_Variants.clear();
  m_Parameters.clear();
}

bool mitk::EventConfig::Load(const std::string& fileName, const std::string& moduleName)
{
  std::string content;
  if (!InteractionResources::Find(moduleName, fileName, content))
  {
    MITK_ERROR << "Event configuration " << fileName << " not found in module " << moduleName;
    return false;
  }
  if (!LoadFromString(content))
  {
    MITK_ERROR << "Event configuration " << fileName << " of module " << moduleName << " is not valid";
    return false;
  }
  return true;
}

bool mitk::EventConfig::LoadFromString(const std::string& xml)
{
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS)
    return false;
  // The root element must be config.
  const tinyxml2::XMLElement* root = doc.FirstChildElement("config");
  if (!root)
    return false;

  std::vector<Variant> variants;
  std::map<std::string, std::string> parameters;
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
  {
    const std::string tag = e->Name();
    if (tag == "param")
    {
      const char* n = e->Attribute("name");
      const char* v = e->Attribute("value");
      if (!n || !v)
        return false;
      // A param repeated in one document keeps its last value.
      parameters[n] = v;
      continue;
    }
    // Any other child element rejects the whole document.
    if (tag != "event_variant")
      return false;
    const char* cls = e->Attribute("class");
    const char* name = e->Attribute("name");
    if (!cls || !name || !IsKnownClass(cls) || std::string(name).empty())
      return false;
    // Attributes that are not given keep the Variant's initial values, and matching compares those
    // exactly.
    Variant v;
    v.name = name;
    v.eventClass = cls;
    // Only attribute children are read; other child elements are skipped.
    for (const tinyxml2::XMLElement* a = e->FirstChildElement("attribute"); a; a = a->NextSiblingElement("attribute"))
    {
      const char* an = a->Attribute("name");
      const char* av = a->Attribute("value");
      if (!an || !av)
        return false;
      const std::string attr = an;
      const std::string value = av;
      bool ok = true;
      if (attr == "EventButton")
        ok = ParseButtons(value, v.eventButton);
      else if (attr == "ButtonState")
        ok = ParseButtons(value, v.buttonStates);
      else if (attr == "Modifiers")
        ok = ParseModifiers(value, v.modifiers);
      else if (attr == "Key")
        v.key = value;
      else if (attr == "WheelDirection")
      {
        // Only the lowercase "up" and "down" are accepted.
        if (value == "up")
          v.wheelDirection = 1;
        else if (value == "down")
          v.wheelDirection = -1;
        else
          ok = false;
      }
      else
        ok = false;
      if (!ok)
        return false;
    }
    variants.push_back(v);
  }

  // Reached only when every element parsed, so a document is applied whole or not at all.
  m_Variants.insert(m_Variants.end(), variants.begin(), variants.end());
  for (const auto& p : parameters)
    m_Parameters[p.first] = p.second;
  return true;
}

std::vector<std::string> mitk::EventConfig::GetMatchingVariants(const InteractionEvent* event) const
{
  std::vector<std::string> result;
  if (!event)
    return result;
  const auto hierarchy = event->GetClassHierarchy();

  int buttons = 0, modifiers = 0, eventButton = 0, wheel = 0;
  std::string key;
  // MouseButtonEvent is tested first. Fields an event kind lacks stay 0 or empty, so a key event
  // has no buttons.
  if (auto* e = dynamic_cast<const MouseButtonEvent*>(event))
  {
    buttons = e->GetButtonStates();
    modifiers = e->GetModifiers();
    eventButton = e->GetEventButton();
  }
  else if (auto* e = dynamic_cast<const MouseMoveEvent*>(event))
  {
    buttons = e->GetButtonStates();
    modifiers = e->GetModifiers();
  }
  else if (auto* e = dynamic_cast<const MouseWheelEvent*>(event))
  {
    buttons = e->GetButtonStates();
    modifiers = e->GetModifiers();
    wheel = e->GetWheelDelta() > 0 ? 1 : (e->GetWheelDelta() < 0 ? -1 : 0);
  }
  else if (auto* e = dynamic_cast<const InteractionKeyEvent*>(event))
  {
    modifiers = e->GetModifiers();
    key = e->GetKey();
  }

  for (const auto& v : m_Variants)
  {
    // A variant naming a base class, such as InteractionEvent, matches every event derived from
    // it.
    if (std::find(hierarchy.begin(), hierarchy.end(), v.eventClass) == hierarchy.end())
      continue;
    // Masks must be equal: a variant with ButtonState LeftMouseButton misses an event with left
    // and right held.
    if (v.buttonStates != buttons || v.modifiers != modifiers || v.eventButton != eventButton)
      continue;
    if (v.key != key)
      continue;
    // A wheel direction of 0 matches any event, wheel or not.
    if (v.wheelDirection != 0 && v.wheelDirection != wheel)
      continue;
    // Several variants can match; names come back in load order.
    result.push_back(v.name);
  }
  return result;
}

std::string mitk::EventConfig::GetParameter(const std::string& name, const std::string& fallback) const
{
  auto it = m_Parameters.find(name);
  return it == m_Parameters.end() ? fallback : it->second;
}
