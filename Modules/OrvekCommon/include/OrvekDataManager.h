#pragma once

#include <QString>

#include <string>
#include <vector>

namespace mitk
{
  class BaseData;
  class DataNode;
  class DataStorage;
  class NodePredicateBase;
}

namespace Orvek
{
  // Walks and changes the node tree of a data storage. The tree is the storage's
  // source/derivation graph: a node's parent is its first direct source. Cheap to copy; does
  // not own the storage, which must outlive it. Results are raw node pointers in the
  // storage's order, valid while the storage holds the nodes.
  class DataManager
  {
  public:
    // Key of a node's own identifier.
    static const char* UUIDPropertyName;

    explicit DataManager(mitk::DataStorage* storage);

    // The parent's direct children that satisfy the predicate, or every such node of the
    // storage when the parent is null. A null predicate matches every node.
    std::vector<mitk::DataNode*> GetAll(const mitk::NodePredicateBase* predicate,
                                        const mitk::DataNode* parent = nullptr) const;
    // All descendants of the parent (every generation) of that type, or every such node of
    // the storage when the parent is null. An empty type name matches every node.
    std::vector<mitk::DataNode*> GetAll(const std::string& typeName, const mitk::DataNode* parent = nullptr) const;
    // Direct children or all descendants of the node, followed by the node itself when asked.
    std::vector<mitk::DataNode*> GetNodesInTree(const mitk::DataNode* node, bool onlyDirect, bool includeSelf) const;

    // The storage holds the node (without walking the storage).
    bool IsInStorage(const mitk::DataNode* node) const;
    // The node's first direct source, or null.
    mitk::DataNode* GetParent(const mitk::DataNode* node);
    // Removes the node and adds it again under the new parent (nothing when the parent is
    // already that one). The node keeps its properties and data. The storage's listeners see a
    // removal and an addition; during both IsBeingMoved(node) is true.
    void ChangeParent(mitk::DataNode* node, mitk::DataNode* newParent);
    // True while ChangeParent moves the node in this storage, whichever DataManager of the
    // storage moves it: listeners ask it to keep what they hold for a node that only changes its
    // parent (results, selections, handlers).
    bool IsBeingMoved(const mitk::DataNode* node) const;
    // Adds the node with the parent as its only source (a root when the parent is null).
    void AddNode(mitk::DataNode* node, mitk::DataNode* parent);
    // Removes the node when the storage holds it; otherwise nothing.
    void RemoveNode(const mitk::DataNode* node);
    // Removes every node that GetAll(typeName, parent) returns.
    void RemoveAll(const char* typeName, const mitk::DataNode* parent);
    // Removes every descendant of the node, or every node of the storage when it is null.
    void RemoveAllChildren(const mitk::DataNode* node);

    // Sets "visible" on every ancestor along the first-source chain (not on the node).
    void ShowAllParents(const mitk::DataNode* node);
    // Sets "visible" on every descendant (not on the node).
    void ShowAllChildren(const mitk::DataNode* node);
    void HideAllChildren(const mitk::DataNode* node);

    // Nodes whose "includeInBoundingBox" is not false, minus one (wraps on an empty count).
    unsigned int NumberOfVisibleObjects() const;
    // A node of that type with "visible" true exists (helper objects count).
    bool AtLeastOneVisible(const std::string& typeName) const;

    // Moves the single "Anat" flag to the node (removes it everywhere when null).
    void SetAnat(mitk::DataNode* node) const;
    mitk::DataNode* GetAnat() const;
    mitk::DataNode* GetNodeContainingThis(const mitk::BaseData* data) const;

    // Gives the node a fresh random "UUID" unless it has a non-empty one.
    void GiveUUID(mitk::DataNode* node) const;
    // Stores the source's "UUID" (empty when absent) under the key on the target.
    void CopyUUID(const mitk::DataNode* source, mitk::DataNode* target, const char* key) const;
    // Every node whose string under otherKey equals the node's string under nodeKey.
    std::vector<mitk::DataNode*> AllNodesRelatedByUUID(const mitk::DataNode* node, const char* nodeKey,
                                                       const std::string& otherKey) const;
    // The single related node, null when none; throws the text "More than one node is linked
    // to this UUID." (a const char*) when there are several.
    mitk::DataNode* OnlyLinkedByUUID(const mitk::DataNode* node, const char* nodeKey,
                                     const std::string& otherKey) const;

    // The pattern with its placeholder filled by the first number from start upward (zero
    // padded to width) that no node bears as its name.
    std::string FirstFreeName(const QString& pattern, unsigned int start, unsigned int width) const;

  private:
    mitk::DataStorage* m_DataStorage;
  };

  // Removes the node from the storage when both are non-null and the storage holds it.
  void RemoveNodeFromDataStorage(mitk::DataStorage* storage, mitk::DataNode const* node);
}
