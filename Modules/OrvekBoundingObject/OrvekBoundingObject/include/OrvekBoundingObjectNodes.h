#pragma once

#include <mitkDataNode.h>

namespace mitk
{
  class BaseGeometry;
  class BoundingObject;
  class DataStorage;
}

namespace Orvek
{
  class DataManager;

  namespace BoundingObject
  {
    class InteractorEmitter;

    // A new node holding the object with the look of selection objects: named
    // "Orvek.BoundingObject.BoundingObject", yellow, opacity 0.4, layer 99, "helper object" set
    // to the flag. Not added to any storage. Null for a null object.
    itk::SmartPointer<mitk::DataNode> GetNewBoundingObjectNode(mitk::BoundingObject* object, bool helperObject);

    // The index-th direct child of the parent that holds a selection object (storage order),
    // or null.
    itk::SmartPointer<mitk::DataNode> GetBoundingObjectNode(const mitk::DataStorage* storage,
                                                            const mitk::DataNode* parent, unsigned int index);

    // Adds the node under the parent, fits its selection object to the geometry when one is
    // given, and makes it visible. False (with a warning) for a missing argument, a node the
    // storage already holds, or a geometry given for a node without a selection object (that
    // node stays added).
    bool AddBoundingObjectNodeToParent(mitk::DataStorage* storage, mitk::DataNode* parent, mitk::DataNode* node,
                                       mitk::BaseGeometry* geometry);

    // Gives the node a mouse interactor; null (and nothing changes) for a null node or a node
    // that already has an interactor. The node keeps the interactor alive.
    itk::SmartPointer<InteractorEmitter> AddInteractor(mitk::DataNode* node);

    // AddInteractor on every selection-object node of the storage.
    void AddInteractorToAllBoundingObjectNodes(Orvek::DataManager* dataManager);
  }
}
