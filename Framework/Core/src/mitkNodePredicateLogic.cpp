/*
 * Combines child predicates: And rejects at the first child that rejects, Or accepts at the first
 * child that accepts, and Not inverts its one child. Each throws on check when it has no children,
 * which also happens when every pointer given to its constructor was null.
 */
#include "mitkNodePredicateAnd.h"
#include "mitkNodePredicateNot.h"
#include "mitkNodePredicateOr.h"

#include "mitkException.h"

namespace mitk
{
  NodePredicateAnd::NodePredicateAnd(const NodePredicateBase* p1, const NodePredicateBase* p2)
  {
    AddPredicate(p1);
    AddPredicate(p2);
  }

  NodePredicateAnd::NodePredicateAnd(const NodePredicateBase* p1, const NodePredicateBase* p2,
                                     const NodePredicateBase* p3)
  {
    AddPredicate(p1);
    AddPredicate(p2);
    AddPredicate(p3);
  }

  bool NodePredicateAnd::CheckNode(const DataNode* node) const
  {
    // Without this the loop would find no rejecting child and accept every node.
    if (m_ChildPredicates.empty())
      mitkThrow() << "NodePredicateAnd: no child predicates";
    for (const auto& p : m_ChildPredicates)
      if (!p->CheckNode(node))
        return false;
    return true;
  }

  NodePredicateOr::NodePredicateOr(const NodePredicateBase* p1, const NodePredicateBase* p2)
  {
    AddPredicate(p1);
    AddPredicate(p2);
  }

  NodePredicateOr::NodePredicateOr(const NodePredicateBase* p1, const NodePredicateBase* p2,
                                   const NodePredicateBase* p3)
  {
    AddPredicate(p1);
    AddPredicate(p2);
    AddPredicate(p3);
  }

  bool NodePredicateOr::CheckNode(const DataNode* node) const
  {
    // Same guard; here an empty loop would reject every node.
    if (m_ChildPredicates.empty())
      mitkThrow() << "NodePredicateOr: no child predicates";
    for (const auto& p : m_ChildPredicates)
      if (p->CheckNode(node))
        return true;
    return false;
  }

  NodePredicateNot::NodePredicateNot(const NodePredicateBase* p) { AddPredicate(p); }

  void NodePredicateNot::AddPredicate(const NodePredicateBase* p)
  {
    // Clearing first keeps Not at one child: a second call replaces it, and a null argument leaves
    // none, so CheckNode then throws.
    m_ChildPredicates.clear();
    NodePredicateCompositeBase::AddPredicate(p);
  }

  bool NodePredicateNot::CheckNode(const DataNode* node) const
  {
    if (m_ChildPredicates.empty())
      mitkThrow() << "NodePredicateNot: no child predicate";
    return !m_ChildPredicates.front()->CheckNode(node);
  }
}
