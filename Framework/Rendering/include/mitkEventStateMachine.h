#pragma once

#include "mitkInteractionEventHandler.h"
#include "mitkStateMachineContainer.h"

#include <functional>
#include <map>
#include <memory>

namespace mitk
{
  class DataNode;
  class InteractionEvent;
  class StateMachineAction;

  // Binds a member function of the state machine's class to an action name of its file.
#define CONNECT_FUNCTION(actionName, function)                                                         \
  this->AddActionFunction(actionName, [this](mitk::StateMachineAction* action, mitk::InteractionEvent* event) { \
    this->function(action, event);                                                                     \
  })

  // Binds a member function of the state machine's class to a condition name of its file.
#define CONNECT_CONDITION(conditionName, function)                                                     \
  this->AddConditionFunction(conditionName, [this](const mitk::InteractionEvent* event) { return this->function(event); })

  // A state machine driven by interaction events. The states come from a description file;
  // actions and conditions are bound by name in ConnectActionsAndFunctions().
  class EventStateMachine : public InteractionEventHandler
  {
  public:
    mitkClassMacro(EventStateMachine, InteractionEventHandler);

    using ActionFunctionType = std::function<void(StateMachineAction*, InteractionEvent*)>;
    using ConditionFunctionType = std::function<bool(const InteractionEvent*)>;

    // Loads the states and enters the start state; false when the file cannot be read.
    bool LoadStateMachine(const std::string& fileName, const std::string& moduleName = "MitkCore");

    // Fires the first transition of the current state whose variant the event matches and
    // whose conditions hold: enters its target state, then runs its actions. True when one fired.
    bool HandleEvent(InteractionEvent* event, DataNode* dataNode);

    StateMachineState* GetCurrentState() const { return m_CurrentState; }
    bool IsInStartState() const;
    void ResetToStartState();

  protected:
    EventStateMachine();
    ~EventStateMachine() override;

    virtual void ConnectActionsAndFunctions() {}
    // Gives a subclass the chance to ignore events (for example of other renderers).
    virtual bool FilterEvents(InteractionEvent*, DataNode*) { return true; }

    void AddActionFunction(const std::string& action, const ActionFunctionType& function);
    void AddConditionFunction(const std::string& condition, const ConditionFunctionType& function);

  private:
    std::unique_ptr<StateMachineContainer> m_StateMachine;
    StateMachineState* m_CurrentState = nullptr;
    std::map<std::string, ActionFunctionType> m_Actions;
    std::map<std::string, ConditionFunctionType> m_Conditions;
    bool m_FunctionsConnected = false;
  };
}
