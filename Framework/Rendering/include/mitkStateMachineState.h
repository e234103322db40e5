#pragma once

#include "mitkStateMachineTransition.h"

#include <memory>
#include <string>
#include <vector>

namespace mitk
{
  // A state with its outgoing transitions in file order.
  class StateMachineState
  {
  public:
    explicit StateMachineState(const std::string& name) : m_Name(name) {}

    const std::string& GetName() const { return m_Name; }
    void AddTransition(std::unique_ptr<StateMachineTransition> transition) { m_Transitions.push_back(std::move(transition)); }
    const std::vector<std::unique_ptr<StateMachineTransition>>& GetTransitions() const { return m_Transitions; }

    // Transitions of this state that react to the variant, in file order.
    std::vector<StateMachineTransition*> GetTransitionsForVariant(const std::string& variant) const
    {
      std::vector<StateMachineTransition*> result;
      for (const auto& t : m_Transitions)
        if (t->GetEventVariant() == variant)
          result.push_back(t.get());
      return result;
    }

  private:
    std::string m_Name;
    std::vector<std::unique_ptr<StateMachineTransition>> m_Transitions;
  };
}
