/*
 * Abstract base for tests on data nodes: each subclass implements CheckNode, and instances are
 * reference-counted ITK objects.
 */
#pragma once

#include "mitkCommon.h"

namespace mitk
{
  class DataNode;

  // A test on data nodes.
  class NodePredicateBase : public itk::Object
  {
  public:
    mitkClassMacroItkParent(NodePredicateBase, itk::Object);
    virtual bool CheckNode(const DataNode* node) const = 0;

  protected:
    NodePredicateBase() = default;
    ~NodePredicateBase() override = default;
  };
}
