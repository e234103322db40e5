#pragma once
// The engine object: files new nodes under their category, equips fiber nodes with mappers and
// trigger properties, drives the region filtering and carries out mirror, shuffle, cut and save
// requests. Fed with the storage's node events by its owner.

#include "OrvekFiberFiltering.h"
#include "OrvekFiberNodeData.h"
#include "OrvekFibersColors.h"
#include "OrvekFilteringUI.h"
#include "OrvekGroupNodeManager.h"

#include <mitkDataNode.h>
#include <mitkFilteredFiberBundle.h>

#include <QObject>

#include <functional>
#include <vector>

namespace mitk
{
  class BoundingObject;
  class Image;
  class Surface;
}

namespace Orvek
{
  class Callback;
  class DataManager;

  namespace Fiber
  {
    class GroupNodes;

    class FibersManager : public QObject
    {
      Q_OBJECT

    public:
      // createROI handles "Create" on the "ROIs" category node.
      FibersManager(DataManager& dataManager, Callback& callback, GroupNodes& groupNodes,
                    std::function<void(mitk::DataNode*)> createROI);
      ~FibersManager() override;

      // Node events. The owner calls UpdateGroupIfRequired first and, when it returns true,
      // GroupAdded; otherwise NodeAdded. On removal it calls NodeRemoved for every descendant
      // that is no tract group, then for the node.
      bool UpdateGroupIfRequired(mitk::DataNode* node);
      // True while this object moves nodes to a new parent (a removal and an addition for the
      // storage): those events are ignored here, and the owner must keep the moved nodes'
      // handlers.
      bool IsMovingNodes() const { return m_MovingNodes; }
      void GroupAdded(mitk::DataNode* node);
      void NodeAdded(mitk::DataNode* node);
      void NodeRemoved(mitk::DataNode* node);
      void ROIAdded(mitk::DataNode* node);
      void SurfaceAdded(mitk::DataNode* node, mitk::Surface* surface);
      void FibersAdded(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle);
      void RemoveFibersNode(mitk::DataNode* node);

      // Anatomy node (may be null) and its image.
      void SetAnat(mitk::DataNode* anatomy, mitk::Image* image);
      void UpdateAllFibers();
      void ComputeFibersVisibility(const mitk::DataNode* node, bool updateVisible);
      // Axis 0, 1 or 2 of the anatomy geometry; refused with a warning without an anatomy.
      void MirrorFibers(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle, unsigned int axis);
      void ShuffleFibers(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle);
      // "Cut" handler: the region is the node flagged "CutWithMeSenpai!"; without one, a warning.
      void CutStreamlines(mitk::DataNode* target);
      // Region, target (fiber node or tract group), keep the outside.
      void CutStreamlines(const mitk::DataNode* region, const mitk::DataNode* target, bool outside);
      // The given nodes, or every managed fiber node when none is given.
      std::vector<const mitk::DataNode*> FibersNodesToTransform(const std::vector<const mitk::DataNode*>& nodes) const;

    signals:
      void DisplayStats();

    public slots:
      void SelectionObjectMoved(mitk::BoundingObject* object, bool precise = false);
      void SelectionObjectReleased(mitk::BoundingObject* object);
      void UpdateAlltats();

    private:
      void CheckGroupsExist(mitk::DataNode* node);
      void MoveUnder(mitk::DataNode* node, mitk::DataNode* parent);
      void ImageAdded(mitk::DataNode* node, mitk::Image* image);
      void AddSaveAction(mitk::DataNode* node, bool tractGroup);
      void AddFiberActions(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle);
      void UpdateMappers(const mitk::DataNode* node);
      void RequestRender() const;

      DataManager& m_DataManager;
      Callback& m_Callback;
      FibersColors m_FibersColors;
      SurfaceColors m_SurfaceColors;
      GroupNodes& m_GroupNodes;
      mitk::DataNode::Pointer m_Anat;

    public:
      FiberNodeMap m_FiberNodes;
      Filtering m_Filtering;

    private:
      FilteringUI m_FilteringUI;
      GroupNodeManager m_GroupNodeManager;
      // Set while this object re-parents nodes (filing, category takeover).
      bool m_MovingNodes = false;
    };

    // A copy of nodes when not empty, else every key of the map in key order.
    std::vector<const mitk::DataNode*> GetFiberNodesToTransform(const std::vector<const mitk::DataNode*>& nodes,
                                                                const FiberNodeMap& fiberNodes);
  } // namespace Fiber
} // namespace Orvek
