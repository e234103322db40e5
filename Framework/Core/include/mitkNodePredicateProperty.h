#pragma once

#include "mitkBaseProperty.h"
#include "mitkNodePredicateBase.h"

#include <string>

namespace mitk
{
  class BaseRenderer;

  // True for nodes whose property of that name (looked up as the node looks properties up)
  // has the same type and value as the given property; without a given property, true when
  // the node has the property at all. A node without the property never matches.
  class NodePredicateProperty : public NodePredicateBase
  {
  public:
    mitkClassMacro(NodePredicateProperty, NodePredicateBase);
    mitkNewMacro1Param(Self, const char*);
    mitkNewMacro2Param(Self, const char*, BaseProperty*);
    mitkNewMacro3Param(Self, const char*, BaseProperty*, const BaseRenderer*);

    bool CheckNode(const DataNode* node) const override;

  protected:
    NodePredicateProperty(const char* propertyName, BaseProperty* p = nullptr,
                          const BaseRenderer* renderer = nullptr);

  private:
    BaseProperty::Pointer m_ValidProperty;
    std::string m_ValidPropertyName;
    const BaseRenderer* m_Renderer;
  };
}
