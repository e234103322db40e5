/*
 * Wraps a DataStorage with queries and edits over the node tree: listing by predicate or type
 * name, parents and descendants, re-parenting, removal, visibility, an anatomical flag, UUID links
 * and free names. Re-parenting is done as a remove followed by an add. A process-wide list of
 * moves lets any DataManager on the same storage tell such a move apart from a real removal.
 */
#include "OrvekDataManager.h"

#include "OrvekPredicate.h"

#include <OrvekPropertyKeys.h>

#include <mitkDataStorage.h>
#include <mitkNodePredicateNot.h>
#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>
#include <mitkPropertyKeys.h>
#include <mitkStringProperty.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <utility>

namespace Orvek
{
  namespace
  {
    // Returns raw pointers, and a null set gives an empty vector.
    std::vector<mitk::DataNode*> ToVector(const mitk::DataStorage::SetOfObjects* nodes)
    {
      std::vector<mitk::DataNode*> result;
      if (!nodes)
        return result;
      result.reserve(nodes->Size());
      for (const auto& node : *nodes)
        result.push_back(node.GetPointer());
      return result;
    }

    // The nodes being re-parented now, with their storage (main thread only). One process-wide
    // list, so every copy of a DataManager sees the moves of the others.
    using Move = std::pair<const mitk::DataStorage*, const mitk::DataNode*>;
    std::vector<Move>& MovesInProgress()
    {
      static std::vector<Move> moves;
      return moves;
    }

    // Lists the move for its lifetime (exceptions included).
    class MoveInProgress
    {
    public:
      MoveInProgress(const mitk::DataStorage* storage, const mitk::DataNode* node) : m_Move(storage, node)
      {
        MovesInProgress().push_back(m_Move);
      }
      // Only one matching entry is erased, so nested moves of the same node each remove their own
      // entry.
      ~MoveInProgress()
      {
        auto& moves = MovesInProgress();
        moves.erase(std::find(moves.begin(), moves.end(), m_Move));
      }
      MoveInProgress(const MoveInProgress&) = delete;
      MoveInProgress& operator=(const MoveInProgress&) = delete;

    private:
      const Move m_Move;
    };

    std::string StringOf(const mitk::DataNode* node, const char* key)
    {
      std::string value;
      if (node && key)
        node->GetStringProperty(key, value);
      return value;
    }
  }

  const char* DataManager::UUIDPropertyName = PropertyKeys::UUID;

  DataManager::DataManager(mitk::DataStorage* storage) : m_DataStorage(storage) {}

  std::vector<mitk::DataNode*> DataManager::GetAll(const mitk::NodePredicateBase* predicate,
                                                   const mitk::DataNode* parent) const
  {
    // This overload lists only the parent's direct children, while the type-name overload below
    // lists all descendants.
    if (parent)
      return ToVector(m_DataStorage->GetDerivations(parent, predicate, true));
    return ToVector(m_DataStorage->GetSubset(predicate));
  }

  std::vector<mitk::DataNode*> DataManager::GetAll(const std::string& typeName, const mitk::DataNode* parent) const
  {
    mitk::NodePredicateBase::Pointer predicate;
    // An empty type name means no predicate, which matches every node.
    if (!typeName.empty())
      predicate = Predicate::GetPredicateFor(typeName);
    if (parent)
      return ToVector(m_DataStorage->GetDerivations(parent, predicate, false));
    if (predicate)
      return ToVector(m_DataStorage->GetSubset(predicate));
    return ToVector(m_DataStorage->GetAll());
  }

  std::vector<mitk::DataNode*> DataManager::GetNodesInTree(const mitk::DataNode* node, bool onlyDirect,
                                                           bool includeSelf) const
  {
    auto result = ToVector(m_DataStorage->GetDerivations(node, nullptr, onlyDirect));
    // The node itself goes last, after its descendants.
    if (includeSelf)
      result.push_back(const_cast<mitk::DataNode*>(node));
    return result;
  }

  bool DataManager::IsInStorage(const mitk::DataNode* node) const
  {
    return m_DataStorage && m_DataStorage->Exists(node);
  }

  mitk::DataNode* DataManager::GetParent(const mitk::DataNode* node)
  {
    auto sources = m_DataStorage->GetSources(node, nullptr, true);
    // Only the first source is returned, and a node without sources has no parent.
    return sources->Size() > 0 ? sources->ElementAt(0).GetPointer() : nullptr;
  }

  void DataManager::ChangeParent(mitk::DataNode* node, mitk::DataNode* newParent)
  {
    // Nothing happens when the parent is already the given one, including null for a root node.
    if (GetParent(node) == newParent)
      return;
    // The storage may hold the last reference to the node, and this one keeps it alive between
    // Remove and Add.
    mitk::DataNode::Pointer keep = node;
    // The move is listed before Remove, so listeners reacting to the removal and to the re-add can
    // ask IsBeingMoved.
    const MoveInProgress move(m_DataStorage, node);
    m_DataStorage->Remove(node);
    m_DataStorage->Add(node, newParent);
  }

  bool DataManager::IsBeingMoved(const mitk::DataNode* node) const
  {
    const auto& moves = MovesInProgress();
    // A move counts only within the same storage.
    return node != nullptr && std::find(moves.begin(), moves.end(), Move(m_DataStorage, node)) != moves.end();
  }

  void DataManager::AddNode(mitk::DataNode* node, mitk::DataNode* parent) { m_DataStorage->Add(node, parent); }

  void DataManager::RemoveNode(const mitk::DataNode* node) { RemoveNodeFromDataStorage(m_DataStorage, node); }

  void DataManager::RemoveAll(const char* typeName, const mitk::DataNode* parent)
  {
    if (!m_DataStorage)
      return;
    // Hold the nodes: removing one may make listeners remove (and free) others.
    const auto found = GetAll(std::string(typeName ? typeName : ""), parent);
    const std::vector<mitk::DataNode::Pointer> nodes(found.begin(), found.end());
    for (const auto& node : nodes)
      RemoveNode(node);
  }

  void DataManager::RemoveAllChildren(const mitk::DataNode* node) { RemoveAll("", node); }

  void DataManager::ShowAllParents(const mitk::DataNode* node)
  {
    // Walks up through first parents only and makes each ancestor visible.
    for (mitk::DataNode* parent = GetParent(node); parent; parent = GetParent(parent))
      parent->SetBoolProperty(mitk::PropertyKeys::Visible, true);
  }

  void DataManager::ShowAllChildren(const mitk::DataNode* node)
  {
    for (mitk::DataNode* child : GetNodesInTree(node, false, false))
      child->SetBoolProperty(mitk::PropertyKeys::Visible, true);
  }

  void DataManager::HideAllChildren(const mitk::DataNode* node)
  {
    for (mitk::DataNode* child : GetNodesInTree(node, false, false))
      child->SetBoolProperty(mitk::PropertyKeys::Visible, false);
  }

  unsigned int DataManager::NumberOfVisibleObjects() const
  {
    // Counts the nodes not marked as excluded from the bounding box, which includes nodes that
    // lack that property.
    auto counted =
      mitk::NodePredicateNot::New(Predicate::Property(mitk::PropertyKeys::IncludeInBoundingBox, false).GetPointer());
    // Kept: callers compare with this count, which wraps to 4294967295 on an empty storage.
    return static_cast<unsigned int>(m_DataStorage->GetSubset(counted)->Size()) - 1u;
  }

  bool DataManager::AtLeastOneVisible(const std::string& typeName) const
  {
    return Predicate::AtLeastOne(typeName, m_DataStorage, true, false);
  }

  void DataManager::SetAnat(mitk::DataNode* node) const
  {
    // The flag is first cleared from every node, so after this call at most one node holds it, and
    // a null node only clears it.
    for (mitk::DataNode* flagged : GetAll(Predicate::Property(PropertyKeys::Anat, true).GetPointer()))
      flagged->GetPropertyList()->DeleteProperty(PropertyKeys::Anat);
    if (node)
      node->SetBoolProperty(PropertyKeys::Anat, true);
  }

  mitk::DataNode* DataManager::GetAnat() const
  {
    // Returns the first flagged node, or null when none is flagged.
    return m_DataStorage->GetNode(Predicate::Property(PropertyKeys::Anat, true).GetPointer());
  }

  mitk::DataNode* DataManager::GetNodeContainingThis(const mitk::BaseData* data) const
  {
    // Linear scan in which the first node holding this data wins.
    const auto all = m_DataStorage->GetAll();
    for (const auto& node : *all)
      if (node->GetData() == data)
        return node.GetPointer();
    return nullptr;
  }

  void DataManager::GiveUUID(mitk::DataNode* node) const
  {
    // A node that already has a non-empty UUID keeps it.
    if (!StringOf(node, UUIDPropertyName).empty())
      return;
    boost::uuids::random_generator generator;
    // A random version-4 UUID, in its 36-character text form.
    const std::string text = boost::uuids::to_string(generator());
    node->SetStringProperty(UUIDPropertyName, text.c_str());
  }

  void DataManager::CopyUUID(const mitk::DataNode* source, mitk::DataNode* target, const char* key) const
  {
    // A source without a UUID writes an empty string under the key.
    target->SetStringProperty(key, StringOf(source, UUIDPropertyName).c_str());
  }

  std::vector<mitk::DataNode*> DataManager::AllNodesRelatedByUUID(const mitk::DataNode* node, const char* nodeKey,
                                                                  const std::string& otherKey) const
  {
    // Matches the nodes whose otherKey string equals this node's nodeKey string, for example nodes
    // that store, under a link key, the UUID this node holds under its UUID key.
    auto related = Predicate::Property(otherKey.c_str(), StringOf(node, nodeKey));
    return GetAll(related.GetPointer());
  }

  mitk::DataNode* DataManager::OnlyLinkedByUUID(const mitk::DataNode* node, const char* nodeKey,
                                                const std::string& otherKey) const
  {
    const auto related = AllNodesRelatedByUUID(node, nodeKey, otherKey);
    // The thrown value is a C string literal, so it is caught as const char*.
    if (related.size() > 1)
      throw "More than one node is linked to this UUID.";
    return related.empty() ? nullptr : related.front();
  }

  std::string DataManager::FirstFreeName(const QString& pattern, unsigned int start, unsigned int width) const
  {
    const auto candidate = [&](qulonglong i) {
      // For the pattern "Seg %1" with start 1 and width 3, the candidates are "Seg 001", "Seg 002"
      // and so on.
      return pattern.arg(i, static_cast<int>(width), 10, QLatin1Char('0')).toStdString();
    };
    for (qulonglong i = start;; ++i)
    {
      const std::string name = candidate(i);
      if (!m_DataStorage->GetNamedNode(name))
        return name;
      // A pattern without a placeholder gives the same text for every number.
      if (i == start && candidate(i + 1) == name)
        return name;
    }
  }

  void RemoveNodeFromDataStorage(mitk::DataStorage* storage, mitk::DataNode const* node)
  {
    // A null storage, a null node or a node not in the storage leaves everything untouched.
    if (storage && node && storage->Exists(node))
      storage->Remove(node);
  }
}
