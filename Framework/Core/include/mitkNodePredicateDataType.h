#pragma once

#include "mitkNodePredicateBase.h"

#include <string>

namespace mitk
{
  // True for nodes whose data's class name equals the given name exactly (a derived class
  // does not match its base's name). "LabelSetImage" names the multi-label segmentation.
  class NodePredicateDataType : public NodePredicateBase
  {
  public:
    mitkClassMacro(NodePredicateDataType, NodePredicateBase);
    mitkNewMacro1Param(Self, const char*);
    mitkNewMacro1Param(Self, const std::string&);

    bool CheckNode(const DataNode* node) const override;
    const std::string& GetValidDataType() const { return m_ValidDataType; }

  protected:
    NodePredicateDataType(const char* datatype);
    NodePredicateDataType(const std::string& datatype);

  private:
    std::string m_ValidDataType;
  };
}
