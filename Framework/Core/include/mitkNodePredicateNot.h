#pragma once

#include "mitkNodePredicateCompositeBase.h"

namespace mitk
{
  // True when its one child predicate does not hold.
  class NodePredicateNot : public NodePredicateCompositeBase
  {
  public:
    mitkClassMacro(NodePredicateNot, NodePredicateCompositeBase);
    mitkNewMacro1Param(Self, const NodePredicateBase*);

    // Keeps at most one child: a second one replaces the first.
    void AddPredicate(const NodePredicateBase* p) override;
    bool CheckNode(const DataNode* node) const override;

  protected:
    NodePredicateNot(const NodePredicateBase* p);
  };
}
