#pragma once

#include <itkLightObject.h>
#include <mitkCommon.h>

#include <string>

namespace mitk
{
  // Name of an action that a transition runs; bound to a function by the state machine's owner.
  class StateMachineAction : public itk::LightObject
  {
  public:
    mitkClassMacroItkParent(StateMachineAction, itk::LightObject);
    mitkNewMacro1Param(Self, const std::string&);

    const std::string& GetActionName() const { return m_ActionName; }

  protected:
    explicit StateMachineAction(const std::string& name) : m_ActionName(name) {}

  private:
    std::string m_ActionName;
  };
}
