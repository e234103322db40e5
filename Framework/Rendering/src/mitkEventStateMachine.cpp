/*
 * Runs a state machine loaded from a module resource. For each event it scans the event's variants
 * in order and, for each, the current state's transitions, taking the first whose conditions all
 * hold. It then moves to that transition's next state and runs its actions through functions
 * registered by name. ConnectActionsAndFunctions is called once, on the first successful load.
 */
#include "mitkEventStateMachine.h"

#include "mitkInteractionEvent.h"

#include <mitkLogMacros.h>

mitk::EventStateMachine::EventStateMachine() = default;
mitk::EventStateMachine::~EventStateMachine() = default;

bool mitk::EventStateMachine::LoadStateMachine(const std::string& fileName, const std::string& moduleName)
{
  auto container = std::make_unique<StateMachineContainer>();
  // The new container is loaded on its own, so a failed load keeps the previous machine and state.
  if (!container->Load(fileName, moduleName))
    return false;
  m_StateMachine = std::move(container);
  m_CurrentState = m_StateMachine->GetStartState();
  if (!m_FunctionsConnected)
  {
    m_FunctionsConnected = true;
    ConnectActionsAndFunctions();
  }
  return true;
}

bool mitk::EventStateMachine::IsInStartState() const
{
  // A machine with nothing loaded counts as in its start state.
  return !m_StateMachine || m_CurrentState == m_StateMachine->GetStartState();
}

void mitk::EventStateMachine::ResetToStartState()
{
  if (m_StateMachine)
    m_CurrentState = m_StateMachine->GetStartState();
}

void mitk::EventStateMachine::AddActionFunction(const std::string& action, const ActionFunctionType& function)
{
  // Registering the same name again replaces the function.
  m_Actions[action] = function;
}

void mitk::EventStateMachine::AddConditionFunction(const std::string& condition, const ConditionFunctionType& function)
{
  m_Conditions[condition] = function;
}

bool mitk::EventStateMachine::HandleEvent(InteractionEvent* event, DataNode* dataNode)
{
  if (!event || !m_CurrentState)
    return false;
  if (!FilterEvents(event, dataNode))
    return false;

  // Keeps this machine alive while its actions run (an action may detach it from its node).
  Pointer self = this;

  for (const auto& variant : GetEventVariants(event))
  {
    for (StateMachineTransition* transition : m_CurrentState->GetTransitionsForVariant(variant))
    {
      bool allHold = true;
      for (const auto& condition : transition->GetConditions())
      {
        auto it = m_Conditions.find(condition.GetConditionName());
        bool holds = false;
        // An unbound condition counts as false before inversion, so an inverted unbound condition
        // holds.
        if (it == m_Conditions.end())
          MITK_WARN << "No function bound to the condition " << condition.GetConditionName();
        else
          holds = it->second(event);
        if (condition.IsInverted())
          holds = !holds;
        if (!holds)
        {
          allHold = false;
          break;
        }
      }
      if (!allHold)
        continue;

      // The state changes before the actions run, so an action that resets the machine overrides
      // the transition's target.
      m_CurrentState = transition->GetNextState();
      for (const auto& action : transition->GetActions())
      {
        auto it = m_Actions.find(action->GetActionName());
        if (it == m_Actions.end())
          MITK_WARN << "No function bound to the action " << action->GetActionName();
        else
          it->second(action.GetPointer(), event);
      }
      // A transition counts as handling the event even if some of its actions were unbound.
      return true;
    }
  }
  return false;
}
