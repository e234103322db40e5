/*
 * Predicate that holds when at least one child predicate holds; the two- and three-argument New
 * overloads build it from that many children, and the plain New starts it with none.
 */
#pragma once

#include "mitkNodePredicateCompositeBase.h"

namespace mitk
{
  // True when at least one child predicate holds.
  class NodePredicateOr : public NodePredicateCompositeBase
  {
  public:
    mitkClassMacro(NodePredicateOr, NodePredicateCompositeBase);
    // A predicate made this way starts without children; they are added one at a time with
    // AddPredicate.
    itkFactorylessNewMacro(Self);
    mitkNewMacro2Param(Self, const NodePredicateBase*, const NodePredicateBase*);
    mitkNewMacro3Param(Self, const NodePredicateBase*, const NodePredicateBase*, const NodePredicateBase*);

    bool CheckNode(const DataNode* node) const override;

  protected:
    NodePredicateOr() = default;
    NodePredicateOr(const NodePredicateBase* p1, const NodePredicateBase* p2);
    NodePredicateOr(const NodePredicateBase* p1, const NodePredicateBase* p2, const NodePredicateBase* p3);
  };
}
