#pragma once

#include <string>

namespace mitk
{
  // Name of a condition that guards a transition, possibly inverted.
  class StateMachineCondition
  {
  public:
    StateMachineCondition(const std::string& name, bool inverted) : m_ConditionName(name), m_Inverted(inverted) {}

    const std::string& GetConditionName() const { return m_ConditionName; }
    bool IsInverted() const { return m_Inverted; }

  private:
    std::string m_ConditionName;
    bool m_Inverted;
  };
}
