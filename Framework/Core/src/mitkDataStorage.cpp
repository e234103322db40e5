/*
 * Keeps data nodes in insertion order, with a graph of sources and derivations between them. Each
 * node has one Entry in m_Entries, found by pointer through m_Index, which holds its sources,
 * derivations, insertion counter and the observer that turns its ModifiedEvent into
 * ChangedNodeEvent. Add links a node only to parents already stored. Remove announces the node,
 * then unlinks it on both sides, so its former derivations simply lose it as a source. Queries
 * return new sets filtered by an optional predicate, and the bounding-geometry functions merge the
 * world bounds of nodes that pass the property checks.
 */
#include "mitkDataStorage.h"

#include "mitkGeometry3D.h"
#include "mitkPropertyKeys.h"
#include "mitkProportionalTimeGeometry.h"

#include <itkCommand.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace mitk
{
  namespace
  {
    // This observer is attached to each stored node; both Execute overloads send the node stored
    // in it rather than the caller, so listeners always receive the DataNode.
    class NodeModifiedForwarder : public itk::Command
    {
    public:
      using Self = NodeModifiedForwarder;
      using Pointer = itk::SmartPointer<Self>;
      itkNewMacro(Self);
      DataStorage* storage = nullptr;
      const DataNode* node = nullptr;
      void Execute(itk::Object*, const itk::EventObject&) override { storage->ChangedNodeEvent.Send(node); }
      void Execute(const itk::Object*, const itk::EventObject&) override { storage->ChangedNodeEvent.Send(node); }
    };
  }

  DataStorage::~DataStorage()
  {
    // The observers are removed because they hold a raw pointer to this storage, and the nodes may
    // outlive it.
    for (auto& e : m_Entries)
      if (e.node)
        e.node->RemoveObserver(e.modifiedObserver);
  }

  const DataStorage::Entry* DataStorage::FindEntry(const DataNode* node) const
  {
    const auto found = m_Index.find(node);
    // m_Index maps a node to its iterator in m_Entries, so this relies on those iterators staying
    // valid when other entries are inserted or erased.
    return found == m_Index.end() ? nullptr : &*found->second;
  }

  DataStorage::Entry* DataStorage::FindEntry(const DataNode* node)
  {
    const auto found = m_Index.find(node);
    return found == m_Index.end() ? nullptr : &*found->second;
  }

  bool DataStorage::Exists(const DataNode* node) const { return node && FindEntry(node) != nullptr; }

  void DataStorage::Add(DataNode* node, DataNode* parent)
  {
    // A null parent becomes an empty parent set.
    auto parents = SetOfObjects::New();
    if (parent)
      parents->push_back(parent);
    Add(node, parents);
  }

  void DataStorage::Add(DataNode* node, const SetOfObjects* parents)
  {
    // A null node or a node already stored throws std::invalid_argument before anything is
    // changed.
    if (!node)
      throw std::invalid_argument("DataStorage::Add: the node is null");
    if (Exists(node))
      throw std::invalid_argument("DataStorage::Add: the node \"" + node->GetName() + "\" is already in the storage");
    Entry entry;
    entry.node = node;
    entry.order = m_NextOrder++;
    std::set<const DataNode*> named;
    // A parent is kept only if it is non-null, not the node itself, already stored, and not
    // repeated; the rest are dropped silently, so parents {A, A, X} with X not stored give sources
    // {A}.
    if (parents)
      for (const auto& p : *parents)
        if (p && p.GetPointer() != node && Exists(p) && named.insert(p).second)
          entry.sources.push_back(p);
    // The new node is the last of the storage: it ends each source's derivations.
    for (const DataNode* source : entry.sources)
      FindEntry(source)->derivations.push_back(node);

    // Forward the node's modifications as ChangedNodeEvent.
    auto forwarder = NodeModifiedForwarder::New();
    forwarder->storage = this;
    forwarder->node = node;
    entry.modifiedObserver = node->AddObserver(itk::ModifiedEvent(), forwarder);

    // Entries are appended, so m_Entries follows insertion order, and the order counter records
    // the same order for sorting sets later.
    m_Index[node] = m_Entries.insert(m_Entries.end(), std::move(entry));
    Modified();
    // Listeners get the node only after it is fully linked and indexed.
    AddNodeEvent.Send(node);
  }

  void DataStorage::Remove(const DataNode* node)
  {
    // If a RemoveNodeEvent listener removes the same node again, m_BeingRemoved makes that call
    // return at once.
    if (!node || !Exists(node) || m_BeingRemoved.count(node))
      return;
    // Keep the node alive while listeners look at it.
    DataNode::Pointer keep = const_cast<DataNode*>(node);
    m_BeingRemoved.insert(node);
    try
    {
      // The node is still fully linked while listeners run; if one of them throws, the mark is
      // cleared and nothing is removed.
      RemoveNodeEvent.Send(node);
    }
    catch (...)
    {
      m_BeingRemoved.erase(node);
      throw;
    }
    m_BeingRemoved.erase(node);

    // The entry is looked up only after the event, since listeners may have changed the storage in
    // the meantime.
    const auto found = m_Index.find(node);
    if (found == m_Index.end())
      return;
    const Entries::iterator it = found->second;
    keep->RemoveObserver(it->modifiedObserver);
    // Links are removed in both directions; the node's derivations stay in the storage without it
    // as a source, and nothing is removed recursively.
    for (const DataNode* source : it->sources)
    {
      auto& derivations = FindEntry(source)->derivations;
      derivations.erase(std::remove(derivations.begin(), derivations.end(), node), derivations.end());
    }
    for (const DataNode* derived : it->derivations)
    {
      auto& sources = FindEntry(derived)->sources;
      sources.erase(std::remove(sources.begin(), sources.end(), node), sources.end());
    }
    m_Index.erase(found);
    m_Entries.erase(it);
    Modified();
  }

  void DataStorage::Remove(const SetOfObjects* nodes)
  {
    if (!nodes)
      return;
    // The nodes are copied into smart pointers first, so each removal and the events it sends
    // cannot disturb the loop or free a node that is still to be visited.
    const std::vector<DataNode::Pointer> copy(nodes->begin(), nodes->end());
    for (const auto& n : copy)
      Remove(n);
  }

  DataStorage::SetOfObjects::ConstPointer DataStorage::Filter(const std::vector<const DataNode*>& nodes,
                                                              const NodePredicateBase* condition) const
  {
    auto result = SetOfObjects::New();
    // A null condition keeps every node, and the input order is preserved.
    for (const DataNode* n : nodes)
      if (!condition || condition->CheckNode(n))
        result->push_back(const_cast<DataNode*>(n));
    return result.GetPointer();
  }

  DataStorage::SetOfObjects::ConstPointer DataStorage::GetAll() const
  {
    auto result = SetOfObjects::New();
    for (const auto& e : m_Entries)
      result->push_back(e.node);
    return result.GetPointer();
  }

  DataStorage::SetOfObjects::ConstPointer DataStorage::GetSubset(const NodePredicateBase* condition) const
  {
    std::vector<const DataNode*> nodes;
    nodes.reserve(m_Entries.size());
    for (const auto& e : m_Entries)
      nodes.push_back(e.node);
    return Filter(nodes, condition);
  }

  void DataStorage::CollectAncestors(const DataNode* node, std::set<const DataNode*>& result) const
  {
    const Entry* e = FindEntry(node);
    if (!e)
      return;
    // Depth-first walk over sources; the result of the set insert stops repeats and cycles.
    for (const DataNode* s : e->sources)
      if (result.insert(s).second)
        CollectAncestors(s, result);
  }

  void DataStorage::CollectDescendants(const DataNode* node, std::set<const DataNode*>& result) const
  {
    const Entry* e = FindEntry(node);
    if (!e)
      return;
    for (const DataNode* d : e->derivations)
      if (result.insert(d).second)
        CollectDescendants(d, result);
  }

  // Sorts by insertion counter: nodes added as C, then A, then B come back as C, A, B whatever
  // their pointer order in the set; nodes no longer stored are dropped.
  std::vector<const DataNode*> DataStorage::InStorageOrder(const std::set<const DataNode*>& nodes) const
  {
    std::vector<std::pair<std::uint64_t, const DataNode*>> ranked;
    ranked.reserve(nodes.size());
    for (const DataNode* n : nodes)
      if (const Entry* e = FindEntry(n))
        ranked.emplace_back(e->order, n);
    std::sort(ranked.begin(), ranked.end());
    std::vector<const DataNode*> ordered;
    ordered.reserve(ranked.size());
    for (const auto& r : ranked)
      ordered.push_back(r.second);
    return ordered;
  }

  DataStorage::SetOfObjects::ConstPointer DataStorage::GetSources(const DataNode* node,
                                                                  const NodePredicateBase* condition,
                                                                  bool onlyDirectSources) const
  {
    const Entry* e = FindEntry(node);
    // A node that is not stored gives an empty set, without asking the predicate.
    if (!e)
      return SetOfObjects::New().GetPointer();
    if (onlyDirectSources)
      return Filter(e->sources, condition);
    std::set<const DataNode*> ancestors;
    CollectAncestors(node, ancestors);
    return Filter(InStorageOrder(ancestors), condition);
  }

  DataStorage::SetOfObjects::ConstPointer DataStorage::GetDerivations(const DataNode* node,
                                                                      const NodePredicateBase* condition,
                                                                      bool onlyDirectDerivations) const
  {
    // A null or unknown node also gives an empty set, here through Filter.
    const Entry* e = node ? FindEntry(node) : nullptr;
    if (!e)
      return Filter({}, condition);
    if (onlyDirectDerivations)
      return Filter(e->derivations, condition);
    std::set<const DataNode*> descendants;
    CollectDescendants(node, descendants);
    return Filter(InStorageOrder(descendants), condition);
  }

  DataNode* DataStorage::GetNamedNode(const char* name) const
  {
    if (!name)
      return nullptr;
    // Returns the first node in insertion order whose name matches, so a later node with the same
    // name is never returned.
    for (const auto& e : m_Entries)
      if (e.node->GetName() == name)
        return e.node;
    return nullptr;
  }

  DataNode* DataStorage::GetNamedDerivedNode(const char* name, const DataNode* sourceNode,
                                             bool onlyDirectDerivations) const
  {
    if (!name)
      return nullptr;
    // Only sourceNode's derivations are searched, either direct ones or all descendants, in the
    // order GetDerivations returns them.
    auto derivations = GetDerivations(sourceNode, nullptr, onlyDirectDerivations);
    for (const auto& n : *derivations)
      if (n->GetName() == name)
        return n;
    return nullptr;
  }

  DataNode* DataStorage::GetNode(const NodePredicateBase* condition) const
  {
    // Returns the first match in insertion order; a null condition returns the first stored node.
    for (const auto& e : m_Entries)
      if (!condition || condition->CheckNode(e.node))
        return e.node;
    return nullptr;
  }

  TimeGeometry::ConstPointer DataStorage::ComputeBoundingGeometry3D(const SetOfObjects* input,
                                                                    const char* boolPropertyKey,
                                                                    const BaseRenderer* renderer,
                                                                    const char* boolPropertyKey2) const
  {
    BoundsArrayType bounds;
    for (int i = 0; i < 3; ++i)
    {
      // The bounds start inverted, with minimums at max and maximums at lowest, so the first
      // accepted node sets them.
      bounds[2 * i] = std::numeric_limits<ScalarType>::max();
      bounds[2 * i + 1] = std::numeric_limits<ScalarType>::lowest();
    }
    bool any = false;
    if (input)
    {
      for (const auto& node : *input)
      {
        if (!node || !node->GetData())
          continue;
        // A node counts only if each given boolean property is on (a missing one counts as off)
        // and IncludeInBoundingBox is not off (a missing one counts as on).
        if (boolPropertyKey && !node->IsOn(boolPropertyKey, renderer))
          continue;
        if (boolPropertyKey2 && !node->IsOn(boolPropertyKey2, renderer))
          continue;
        if (!node->IsOn(PropertyKeys::IncludeInBoundingBox, renderer, true))
          continue;
        BaseData* data = node->GetData();
        if (data->IsEmpty())
          continue;
        data->UpdateOutputInformation();
        const TimeGeometry* timeGeometry = data->GetTimeGeometry();
        if (!timeGeometry || !timeGeometry->IsValid())
          continue;
        const auto b = timeGeometry->GetBoundsInWorld();
        bool finite = true;
        // Any infinite or NaN bound leaves the node out completely, so one broken geometry cannot
        // stretch the box.
        for (int i = 0; i < 6; ++i)
          finite = finite && std::isfinite(b[i]);
        if (!finite)
          continue;
        for (int i = 0; i < 3; ++i)
        {
          bounds[2 * i] = std::min(bounds[2 * i], b[2 * i]);
          bounds[2 * i + 1] = std::max(bounds[2 * i + 1], b[2 * i + 1]);
        }
        any = true;
      }
    }
    // Returns null, rather than an inverted box, when no node contributed.
    if (!any)
      return nullptr;
    auto geometry = Geometry3D::New();
    geometry->SetBounds(bounds);
    auto timeGeometry = ProportionalTimeGeometry::New();
    timeGeometry->Initialize(geometry, 1);
    return timeGeometry.GetPointer();
  }

  TimeGeometry::ConstPointer DataStorage::ComputeBoundingGeometry3D(const char* boolPropertyKey,
                                                                    const BaseRenderer* renderer,
                                                                    const char* boolPropertyKey2) const
  {
    auto all = GetAll();
    return ComputeBoundingGeometry3D(all, boolPropertyKey, renderer, boolPropertyKey2);
  }

  TimeGeometry::ConstPointer DataStorage::ComputeVisibleBoundingGeometry3D(const BaseRenderer* renderer,
                                                                           const char* boolPropertyKey) const
  {
    // Visible must be on, and so must the second property if one is given.
    return ComputeBoundingGeometry3D(PropertyKeys::Visible, renderer, boolPropertyKey);
  }
}
