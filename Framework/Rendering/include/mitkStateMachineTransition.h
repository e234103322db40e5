/*
 * Describes one edge of a state machine: the event variant that fires it, the target state, and
 * the guarding conditions and actions, each kept in the order they were added. The target is
 * stored both by name and as a raw, non-owning pointer that stays null until SetNextState assigns
 * it.
 */
#pragma once

#include "mitkStateMachineAction.h"
#include "mitkStateMachineCondition.h"

#include <string>
#include <vector>

namespace mitk
{
  class StateMachineState;

  // An edge of a state machine: event variant, conditions, actions and the target state.
  class StateMachineTransition
  {
  public:
    StateMachineTransition(const std::string& nextStateName, const std::string& eventVariant)
      : m_NextStateName(nextStateName), m_EventVariant(eventVariant)
    {
    }

    const std::string& GetNextStateName() const { return m_NextStateName; }
    const std::string& GetEventVariant() const { return m_EventVariant; }
    StateMachineState* GetNextState() const { return m_NextState; }
    void SetNextState(StateMachineState* state) { m_NextState = state; }

    // The raw pointer is wrapped in an ITK smart pointer, so the transition holds a reference to
    // every action it runs.
    void AddAction(StateMachineAction* action) { m_Actions.emplace_back(action); }
    void AddCondition(const StateMachineCondition& condition) { m_Conditions.push_back(condition); }
    const std::vector<StateMachineAction::Pointer>& GetActions() const { return m_Actions; }
    const std::vector<StateMachineCondition>& GetConditions() const { return m_Conditions; }

  private:
    std::string m_NextStateName;
    std::string m_EventVariant;
    StateMachineState* m_NextState = nullptr;
    std::vector<StateMachineAction::Pointer> m_Actions;
    std::vector<StateMachineCondition> m_Conditions;
  };
}
