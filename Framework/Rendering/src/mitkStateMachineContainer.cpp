/*
 * Holds one parsed interaction state machine: its name, the states it owns and its start state.
 * Load finds the XML text through InteractionResources by module and file name and hands it to
 * LoadFromString. LoadFromString builds everything into local objects and replaces the members
 * only after every check has passed, so a rejected document leaves any earlier machine in place.
 * GetState looks up states by name.
 */
#include "mitkStateMachineContainer.h"

#include "mitkInteractionResources.h"

#include <mitkLogMacros.h>

#include <tinyxml2.h>

#include <cstring>

mitk::StateMachineState* mitk::StateMachineContainer::GetState(const std::string& name) const
{
  // Linear search returning the first match; names are unique because LoadFromString rejects
  // duplicates.
  for (const auto& s : m_States)
    if (s->GetName() == name)
      return s.get();
  return nullptr;
}

bool mitk::StateMachineContainer::Load(const std::string& fileName, const std::string& moduleName)
{
  std::string content;
  // A missing resource and an invalid document get separate error logs, and both return false.
  if (!InteractionResources::Find(moduleName, fileName, content))
  {
    MITK_ERROR << "State machine " << fileName << " not found in module " << moduleName;
    return false;
  }
  if (!LoadFromString(content))
  {
    MITK_ERROR << "State machine " << fileName << " of module " << moduleName << " is not valid";
    return false;
  }
  return true;
}

bool mitk::StateMachineContainer::LoadFromString(const std::string& xml)
{
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS)
    return false;
  // Only a root element named statemachine is accepted; a document with another root element, or
  // none, fails.
  const tinyxml2::XMLElement* root = doc.FirstChildElement("statemachine");
  if (!root)
    return false;

  std::vector<std::unique_ptr<StateMachineState>> states;
  StateMachineState* start = nullptr;
  for (const tinyxml2::XMLElement* s = root->FirstChildElement(); s; s = s->NextSiblingElement())
  {
    // Every child of the root must be a state element; any other element fails the load instead of
    // being skipped.
    if (std::strcmp(s->Name(), "state") != 0)
      return false;
    const char* name = s->Attribute("name");
    // Names must be present and non-empty and may not repeat, because transitions refer to states
    // by name.
    if (!name || !*name)
      return false;
    for (const auto& existing : states)
      if (existing->GetName() == name)
        return false;
    auto state = std::make_unique<StateMachineState>(name);
    if (s->BoolAttribute("startstate", false))
    {
      // At most one state may set startstate, so a second one fails; a missing start state is
      // caught after the loop.
      if (start)
        return false;
      start = state.get();
    }
    for (const tinyxml2::XMLElement* t = s->FirstChildElement(); t; t = t->NextSiblingElement())
    {
      if (std::strcmp(t->Name(), "transition") != 0)
        return false;
      const char* variant = t->Attribute("event_variant");
      const char* target = t->Attribute("target");
      // A transition needs a non-empty event_variant and a non-empty target. The target is only a
      // name at this point and is resolved once all states are read.
      if (!variant || !target || !*variant || !*target)
        return false;
      auto transition = std::make_unique<StateMachineTransition>(target, variant);
      for (const tinyxml2::XMLElement* c = t->FirstChildElement(); c; c = c->NextSiblingElement())
      {
        const char* cname = c->Attribute("name");
        if (!cname || !*cname)
          return false;
        // Children of a transition must be actions or conditions, each with a non-empty name; a
        // condition may be inverted, which defaults to false.
        if (std::strcmp(c->Name(), "action") == 0)
          transition->AddAction(StateMachineAction::New(cname));
        else if (std::strcmp(c->Name(), "condition") == 0)
          transition->AddCondition(StateMachineCondition(cname, c->BoolAttribute("inverted", false)));
        else
          return false;
      }
      state->AddTransition(std::move(transition));
    }
    states.push_back(std::move(state));
  }
  if (!start)
    return false;

  // Resolve targets; an unknown target makes the file invalid.
  for (const auto& state : states)
    for (const auto& t : state->GetTransitions())
    {
      // The target is looked up only among the newly parsed states, and since names are unique at
      // most one candidate matches.
      StateMachineState* next = nullptr;
      for (const auto& candidate : states)
        if (candidate->GetName() == t->GetNextStateName())
          next = candidate.get();
      if (!next)
        return false;
      t->SetNextState(next);
    }

  // States live on the heap through unique_ptr, so the start pointer and the resolved next-state
  // pointers stay valid when the vector moves into m_States. A missing name attribute gives the
  // machine an empty name.
  const char* smName = root->Attribute("name");
  m_Name = smName ? smName : "";
  m_States = std::move(states);
  m_StartState = start;
  return true;
}
