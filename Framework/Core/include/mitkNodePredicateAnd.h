/*
 * Combines child predicates with a logical and; it is built either empty or from two or three
 * children passed to New.
 */
#pragma once

#include "mitkNodePredicateCompositeBase.h"

namespace mitk
{
  // True when every child predicate holds (and a node is given).
  class NodePredicateAnd : public NodePredicateCompositeBase
  {
  public:
    mitkClassMacro(NodePredicateAnd, NodePredicateCompositeBase);
    itkFactorylessNewMacro(Self);
    mitkNewMacro2Param(Self, const NodePredicateBase*, const NodePredicateBase*);
    mitkNewMacro3Param(Self, const NodePredicateBase*, const NodePredicateBase*, const NodePredicateBase*);

    bool CheckNode(const DataNode* node) const override;

  protected:
    NodePredicateAnd() = default;
    NodePredicateAnd(const NodePredicateBase* p1, const NodePredicateBase* p2);
    NodePredicateAnd(const NodePredicateBase* p1, const NodePredicateBase* p2, const NodePredicateBase* p3);
  };
}
