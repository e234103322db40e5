#pragma once

#include "mitkStateMachineState.h"

#include <memory>
#include <string>
#include <vector>

namespace mitk
{
  // The states of one state machine, read from a description file:
  //   <statemachine name="...">
  //     <state name="start" startstate="true">
  //       <transition event_variant="MouseMove" target="selected">
  //         <condition name="isOverObject" inverted="false"/>
  //         <action name="selectObject"/>
  //       </transition>
  //     </state>
  //   </statemachine>
  class StateMachineContainer
  {
  public:
    bool Load(const std::string& fileName, const std::string& moduleName = "MitkCore");
    bool LoadFromString(const std::string& xml);

    StateMachineState* GetStartState() const { return m_StartState; }
    StateMachineState* GetState(const std::string& name) const;
    const std::string& GetName() const { return m_Name; }
    std::size_t GetNumberOfStates() const { return m_States.size(); }

  private:
    std::string m_Name;
    std::vector<std::unique_ptr<StateMachineState>> m_States;
    StateMachineState* m_StartState = nullptr;
  };
}
