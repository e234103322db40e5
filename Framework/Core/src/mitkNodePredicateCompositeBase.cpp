/*
 * Keeps the ordered child list shared by composite predicates: null children are skipped,
 * duplicates are kept, and removal drops only the first matching pointer.
 */
#include "mitkNodePredicateCompositeBase.h"

#include <algorithm>

namespace mitk
{
  void NodePredicateCompositeBase::AddPredicate(const NodePredicateBase* p)
  {
    if (p)
      m_ChildPredicates.push_back(p);
  }

  void NodePredicateCompositeBase::RemovePredicate(const NodePredicateBase* p)
  {
    const auto it = std::find(m_ChildPredicates.begin(), m_ChildPredicates.end(), p);
    if (it != m_ChildPredicates.end())
      m_ChildPredicates.erase(it);
  }
}
