#pragma once
// Tract groups and active regions as nodes: creation through the active-regions dialog, edits,
// duplicates, renames and mask edits of regions, the rebuild after a scene load and the clean-up
// when nodes go. Every handler lives in the given callback table.

#include "OrvekFiberFiltering.h"

#include <QObject>

#include <itkSmartPointer.h>

#include <set>
#include <string>
#include <vector>

namespace mitk
{
  class DataNode;
  class Surface;
}

namespace Orvek
{
  class Callback;
  class DataManager;

  namespace Fiber
  {
    class FibersColors;

    class FilteringUI : public QObject
    {
      Q_OBJECT

    public:
      static const char* NbActiveROIsPropertyName; // "NbActiveROIs"

      FilteringUI(Callback& callback, DataManager& dataManager, FibersColors& fibersColors, Filtering& filtering);
      ~FilteringUI() override;

      // Marks the node "SelectionROI" unless it is a helper or hidden object.
      void SetROIProperties(mitk::DataNode* node) const;
      // Handlers of a region: renames reach its active-region nodes; edits of a mask re-filter.
      // Registering again replaces this object's earlier handlers of the node only.
      void AddActionsToROI(mitk::DataNode* node);
      // Showing "Tracts" recomputes the stale region results of its datasets.
      void AddActionsToTractsCategory(mitk::DataNode* node);
      // Handlers of a managed fiber node: the catch-up on show and "CreateNewTractGroup".
      void AddActionsToDataset(mitk::DataNode* node);

      // Every node with "SelectionROI" true, in storage order.
      std::vector<mitk::DataNode*> GetAllROIs() const;
      // A new tract-group node (not in the storage).
      itk::SmartPointer<mitk::DataNode> NewTractGroupNode(const std::string& name) const;
      // Runs the active-regions dialog (or the automatic set-up without a window) for the
      // dataset's tract group and rebuilds the group's active-region nodes; true when the group
      // ended with at least one active region.
      bool ManageTractGroupSelection(mitk::DataNode* dataset, mitk::DataNode* tractGroup);
      // Visibility (when asked), "EditActiveROIs" and "Duplicate" handlers of a tract group;
      // registering again replaces the earlier ones.
      void AddActionsToTractGroup(bool withVisibility, mitk::DataNode* dataset, mitk::DataNode* tractGroup);
      // A new active-region node for the region and its line (not in the storage).
      itk::SmartPointer<mitk::DataNode> NewActiveROINode(const mitk::DataNode* region, const TractGroup::Line& line);
      // Visibility handler of an active-region node; registering again replaces the earlier one.
      void AddActionsToActiveROI(mitk::DataNode* dataset, mitk::DataNode* tractGroup, mitk::DataNode* activeROI);
      // The region an active-region node stands for, or null.
      mitk::DataNode* GetROILinkedTo(const mitk::DataNode* activeROI) const;

      // Scene loading: called for every tract-group node added, and at the end of every node
      // addition; FinishedLoading rebuilds the engine's groups of the loaded tract-group nodes
      // (with or without active regions) once they are complete and then returns true.
      void LoadingSceneCheck(const mitk::DataNode* tractGroup);
      bool FinishedLoading();

      // A new surface of a mask: an earlier surface of the same mask takes its geometry (true;
      // the caller then drops the new node).
      bool SurfaceNodeUpdated(const mitk::DataNode* node, mitk::Surface* surface);
      // Clean-up for a node being removed; returns the datasets to re-filter.
      std::set<mitk::DataNode*> FilteringNodeRemoved(const mitk::DataNode* node);

      // Set while a group's active-region nodes are being replaced.
      bool m_UpdatingTractGroup;

    signals:
      void RequestUpdateDataset(mitk::DataNode* dataset);
      void RequestGenerateStats();

    public slots:
      void SetMinLength(float minimum);
      void SetMaxLength(float maximum);

    private:
      // Trigger handlers.
      void OnCreateNewTractGroup(mitk::DataNode* dataset);
      void OnEditActiveROIs(mitk::DataNode* dataset, mitk::DataNode* tractGroup);
      void OnDuplicate(mitk::DataNode* dataset, mitk::DataNode* tractGroup);

      // Every loaded tract group has its active-region nodes, each finds its region and its
      // dataset.
      bool SceneIsComplete() const;
      void NoteLoadedGroup(const mitk::DataNode* tractGroup);
      // The active-region nodes directly under the tract group.
      std::vector<mitk::DataNode*> ActiveROIsOf(const mitk::DataNode* tractGroup) const;
      bool IsInStorage(const mitk::DataNode* node) const;
      unsigned int CountChildren(const mitk::DataNode* node) const;
      void SetNbActiveROIs(mitk::DataNode* tractGroup, unsigned int count) const;
      bool HasLine(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup, const mitk::BaseData* region) const;
      // FilteringNodeRemoved before the datasets unknown to the engine are dropped.
      std::set<mitk::DataNode*> CleanUpRemoved(const mitk::DataNode* node);
      // Drops the node's handlers, then the node.
      void RemoveWithHandlers(const mitk::DataNode* node);

      Callback& m_Callback;
      DataManager& m_DataManager;
      FibersColors& m_FibersColors;
      Filtering& m_Filtering;
      bool m_SceneLoading;
      // The tract-group nodes added since the scene loading began, in their order.
      std::vector<itk::SmartPointer<const mitk::DataNode>> m_LoadedGroups;
    };
  } // namespace Fiber
} // namespace Orvek
