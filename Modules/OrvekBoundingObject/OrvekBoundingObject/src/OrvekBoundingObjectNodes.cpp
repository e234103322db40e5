/*
 * Helpers that build, find and attach nodes holding mitk bounding objects, and that give such
 * nodes an InteractorEmitter. A node made by GetNewBoundingObjectNode is not yet in any storage;
 * AddBoundingObjectNodeToParent puts it under a parent and may fit its object to a geometry, and
 * AddInteractor or AddInteractorToAllBoundingObjectNodes then make it draggable. Each function
 * checks its pointers first and returns null or false when one is missing.
 */
#include "OrvekBoundingObjectNodes.h"

#include "OrvekInteractorEmitter.h"

#include <OrvekDataManager.h>
#include <OrvekPredicate.h>

#include <mitkBoundingObject.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkLog.h>
#include <mitkProperties.h>
#include <mitkPropertyKeys.h>

namespace Orvek
{
  namespace BoundingObject
  {
    itk::SmartPointer<mitk::DataNode> GetNewBoundingObjectNode(mitk::BoundingObject* object, bool helperObject)
    {
      if (!object)
        return nullptr;
      auto node = mitk::DataNode::New();
      node->SetData(object);
      node->SetName("Orvek.BoundingObject.BoundingObject");
      node->SetColor(1.0f, 1.0f, 0.0f);
      node->SetOpacity(0.4f);
      node->SetIntProperty(mitk::PropertyKeys::Layer, 99);
      node->SetBoolProperty(mitk::PropertyKeys::HelperObject, helperObject);
      return node;
    }

    itk::SmartPointer<mitk::DataNode> GetBoundingObjectNode(const mitk::DataStorage* storage,
                                                            const mitk::DataNode* parent, unsigned int index)
    {
      if (!storage || !parent)
        return nullptr;
      auto predicate = Orvek::Predicate::IsBoundingObjectPredicate();
      // The true flag limits the search to direct children, so objects under a child are not
      // counted; the index counts only matching children, in storage order.
      auto children = storage->GetDerivations(parent, predicate, true);
      if (index >= children->Size())
        return nullptr;
      return children->ElementAt(index);
    }

    bool AddBoundingObjectNodeToParent(mitk::DataStorage* storage, mitk::DataNode* parent, mitk::DataNode* node,
                                       mitk::BaseGeometry* geometry)
    {
      if (!storage || !parent || !node)
      {
        MITK_WARN << "Unable to add BoundingObject node to parent\n";
        return false;
      }
      if (storage->Exists(node))
      {
        MITK_WARN << "Invalid image or BoundingObject already exists in storage\n";
        return false;
      }
      // The node is added before fitting, so when the cast fails it stays in storage with its old
      // visibility while false is returned.
      storage->Add(node, parent);
      if (geometry)
      {
        auto* object = dynamic_cast<mitk::BoundingObject*>(node->GetData());
        if (!object)
        {
          MITK_WARN << "BoundingObject FitGeometry failed\n";
          return false;
        }
        object->FitGeometry(geometry);
      }
      node->SetVisibility(true);
      return true;
    }

    itk::SmartPointer<InteractorEmitter> AddInteractor(mitk::DataNode* node)
    {
      // A node that already has any data interactor is left alone, so repeated calls never replace
      // it and return null instead.
      if (!node || node->GetDataInteractor().IsNotNull())
        return nullptr;
      auto interactor = InteractorEmitter::New(node);
      // Missing interaction files are only logged; the interactor is still attached and returned.
      if (!interactor->LoadStateMachine("ClippingPlaneInteraction3D.xml", "MitkDataTypesExt") ||
          !interactor->SetEventConfig("CropperDeformationConfig.xml", "MitkDataTypesExt"))
        MITK_WARN << "Selection-object interaction files not found";
      interactor->SetDataNode(node);
      return interactor;
    }

    void AddInteractorToAllBoundingObjectNodes(Orvek::DataManager* dataManager)
    {
      if (!dataManager)
      {
        MITK_WARN << __FILE__ << ":" << __LINE__ << " - Invalid storage\n";
        return;
      }
      auto predicate = Orvek::Predicate::IsBoundingObjectPredicate();
      for (mitk::DataNode* node : dataManager->GetAll(predicate, nullptr))
        AddInteractor(node);
    }
  }
}
