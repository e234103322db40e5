#pragma once

#include "mitkDataNode.h"
#include "mitkMessage.h"
#include "mitkNodePredicateBase.h"
#include "mitkTimeGeometry.h"

#include <itkVectorContainer.h>

#include <cstdint>
#include <list>
#include <set>
#include <unordered_map>
#include <vector>

namespace mitk
{
  // Holds data nodes in insertion order with their source/derivation links.
  // AddNodeEvent is sent after a node was added, RemoveNodeEvent before it is removed (the
  // node is still present). Listeners may add and remove nodes while notified; removing a
  // node that is already being removed does nothing. A removed node's derivations stay in
  // the storage without their link to it.
  // Cost: Exists, Add, Remove and the direct sources and derivations of a node take time in
  // the number of its links, not in the size of the storage; the other queries walk it.
  class DataStorage : public itk::Object
  {
  public:
    mitkClassMacroItkParent(DataStorage, itk::Object);
    itkFactorylessNewMacro(Self);

    using SetOfObjects = itk::VectorContainer<unsigned int, DataNode::Pointer>;

    // The parent (or the given sources, in their order) becomes the node's source. Adding a
    // node twice or a null node throws.
    void Add(DataNode* node, DataNode* parent = nullptr);
    void Add(DataNode* node, const SetOfObjects* parents);
    void Remove(const DataNode* node);
    void Remove(const SetOfObjects* nodes);
    bool Exists(const DataNode* node) const;

    SetOfObjects::ConstPointer GetAll() const;
    SetOfObjects::ConstPointer GetSubset(const NodePredicateBase* condition) const;
    // Direct sources in the order they were given; with onlyDirectSources false, every
    // ancestor (in storage order).
    SetOfObjects::ConstPointer GetSources(const DataNode* node, const NodePredicateBase* condition = nullptr,
                                          bool onlyDirectSources = true) const;
    // Direct derivations, or every descendant, in storage order.
    SetOfObjects::ConstPointer GetDerivations(const DataNode* node, const NodePredicateBase* condition = nullptr,
                                              bool onlyDirectDerivations = true) const;

    DataNode* GetNamedNode(const char* name) const;
    DataNode* GetNamedNode(const std::string& name) const { return GetNamedNode(name.c_str()); }
    DataNode* GetNamedDerivedNode(const char* name, const DataNode* sourceNode, bool onlyDirectDerivations = true) const;
    DataNode* GetNode(const NodePredicateBase* condition = nullptr) const;
    template <class DataType>
    DataType* GetNamedObject(const char* name) const
    {
      DataNode* node = GetNamedNode(name);
      return node ? dynamic_cast<DataType*>(node->GetData()) : nullptr;
    }
    template <class DataType>
    DataType* GetNamedObject(const std::string& name) const
    {
      return GetNamedObject<DataType>(name.c_str());
    }

    // World box of the data of the given nodes that are visible under the key (a missing key
    // counts as visible) and not excluded by "includeInBoundingBox" false. Null when no node
    // contributes.
    TimeGeometry::ConstPointer ComputeBoundingGeometry3D(const SetOfObjects* input,
                                                         const char* boolPropertyKey = nullptr,
                                                         const BaseRenderer* renderer = nullptr,
                                                         const char* boolPropertyKey2 = nullptr) const;
    TimeGeometry::ConstPointer ComputeBoundingGeometry3D(const char* boolPropertyKey = nullptr,
                                                         const BaseRenderer* renderer = nullptr,
                                                         const char* boolPropertyKey2 = nullptr) const;
    TimeGeometry::ConstPointer ComputeVisibleBoundingGeometry3D(const BaseRenderer* renderer = nullptr,
                                                                const char* boolPropertyKey = nullptr) const;

    Message1<const DataNode*> AddNodeEvent;
    Message1<const DataNode*> RemoveNodeEvent;
    Message1<const DataNode*> ChangedNodeEvent;

  protected:
    DataStorage() = default;
    ~DataStorage() override;

  private:
    struct Entry
    {
      DataNode::Pointer node;
      std::vector<const DataNode*> sources;     // in the order given
      std::vector<const DataNode*> derivations; // in storage order
      unsigned long modifiedObserver = 0;
      std::uint64_t order = 0; // rank in the storage order
    };
    using Entries = std::list<Entry>;

    const Entry* FindEntry(const DataNode* node) const;
    Entry* FindEntry(const DataNode* node);
    void CollectDescendants(const DataNode* node, std::set<const DataNode*>& result) const;
    void CollectAncestors(const DataNode* node, std::set<const DataNode*>& result) const;
    // The nodes in storage order.
    std::vector<const DataNode*> InStorageOrder(const std::set<const DataNode*>& nodes) const;
    SetOfObjects::ConstPointer Filter(const std::vector<const DataNode*>& nodes,
                                      const NodePredicateBase* condition) const;

    Entries m_Entries; // storage order
    std::unordered_map<const DataNode*, Entries::iterator> m_Index;
    std::uint64_t m_NextOrder = 0;
    std::set<const DataNode*> m_BeingRemoved;
  };
}
