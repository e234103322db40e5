/*
 * Base for predicates built from child predicates, which it keeps in m_ChildPredicates as const
 * smart pointers so they stay alive as long as the composite does.
 */
#pragma once

#include "mitkNodePredicateBase.h"

#include <vector>

namespace mitk
{
  // A predicate made of child predicates.
  class NodePredicateCompositeBase : public NodePredicateBase
  {
  public:
    mitkClassMacro(NodePredicateCompositeBase, NodePredicateBase);
    using ChildPredicates = std::vector<NodePredicateBase::ConstPointer>;

    virtual void AddPredicate(const NodePredicateBase* p);
    virtual void RemovePredicate(const NodePredicateBase* p);
    // Returns a copy of the vector, so later AddPredicate or RemovePredicate calls do not change
    // what the caller holds.
    virtual ChildPredicates GetPredicates() const { return m_ChildPredicates; }

  protected:
    NodePredicateCompositeBase() = default;
    ChildPredicates m_ChildPredicates;
  };
}
