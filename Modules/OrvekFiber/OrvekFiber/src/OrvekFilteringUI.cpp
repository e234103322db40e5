/*
 * Connects fiber datasets and tract categories to filtering updates, marks and lists selection
 * ROIs, builds new tract-group nodes and tracks whether a scene is being loaded. LoadingSceneCheck
 * raises the loading flag when a tract group appears that the filtering does not know under its
 * parent, and FinishedLoading lowers it once every tract group's stored ROI count matches its
 * subtree. The visibility callbacks refresh filtering results and emit signals for datasets whose
 * results changed.
 */
#include "OrvekFilteringUI.h"

#include "OrvekFiberPredicates.h"
#include "OrvekGroupNodes.h"

#include <OrvekCallback.h>
#include <OrvekDataManager.h>
#include <OrvekDataNodeGroup.h>

#include <mitkNodePredicateProperty.h>
#include <mitkProperties.h>

// The part of the tract-group actions that the fibers manager and the category nodes rely on:
// region marking, catch-up on show and the scene-load flag. Tract groups themselves are not
// created here.

namespace Orvek
{
  namespace Fiber
  {
    const char* FilteringUI::NbActiveROIsPropertyName = "NbActiveROIs";

    FilteringUI::FilteringUI(Callback& callback, DataManager& dataManager, FibersColors& fibersColors,
                             Filtering& filtering)
      : m_UpdatingTractGroup(false),
        m_Callback(callback),
        m_DataManager(dataManager),
        m_FibersColors(fibersColors),
        m_Filtering(filtering),
        m_SceneLoading(false)
    {
    }

    FilteringUI::~FilteringUI() = default;

    void FilteringUI::SetROIProperties(mitk::DataNode* node) const
    {
      // Missing properties count as false, so only helper or hidden nodes are left unmarked.
      bool helper = false, hidden = false;
      node->GetBoolProperty("helper object", helper);
      node->GetBoolProperty("hidden object", hidden);
      if (!helper && !hidden)
        node->SetBoolProperty("SelectionROI", true);
    }

    void FilteringUI::AddActionsToTractsCategory(mitk::DataNode* node)
    {
      m_Callback.AddVisibilityCallback(
        node,
        [this, node] {
          // Every dataset in the category's subtree is refreshed; each changed one is announced,
          // and statistics are requested once at the end only if any changed.
          bool any = false;
          for (mitk::DataNode* dataset : m_DataManager.GetNodesInTree(node, true, false))
            if (m_Filtering.UpdateResultsLinkedTo(dataset))
            {
              emit RequestUpdateDataset(dataset);
              any = true;
            }
          if (any)
            emit RequestGenerateStats();
        },
        [] {}, [] {}, m_DataManager);
    }

    void FilteringUI::AddActionsToDataset(mitk::DataNode* node)
    {
      m_Callback.AddVisibilityCallback(
        node,
        [this, node] {
          if (!m_Filtering.UpdateResultsLinkedTo(node))
            return;
          emit RequestUpdateDataset(node);
          emit RequestGenerateStats();
        },
        [] {}, [] {}, m_DataManager);
    }

    std::vector<mitk::DataNode*> FilteringUI::GetAllROIs() const
    {
      // ROIs are the nodes SetROIProperties marked with SelectionROI set to true.
      auto marked = mitk::NodePredicateProperty::New("SelectionROI", mitk::BoolProperty::New(true));
      return m_DataManager.GetAll(marked.GetPointer());
    }

    itk::SmartPointer<mitk::DataNode> FilteringUI::NewTractGroupNode(const std::string& name) const
    {
      // The node is only built, not added to the data manager; EditActiveROIs starts false.
      auto node = mitk::DataNode::New();
      node->SetData(Common::DataNodeGroup::New());
      node->SetName(name);
      node->SetBoolProperty("visible", true);
      node->SetStringProperty(GroupPropertyName, TractGroupName);
      node->SetBoolProperty("EditActiveROIs", false);
      return node;
    }

    void FilteringUI::LoadingSceneCheck(const mitk::DataNode* tractGroup)
    {
      if (m_SceneLoading)
        return;
      const auto& datasets = m_Filtering.GetDatasets();
      const auto entry = datasets.find(m_DataManager.GetParent(tractGroup));
      // A tract group whose parent is not a known dataset, or is one that does not list this
      // group, is taken as coming from a loading scene.
      if (entry == datasets.end() || entry->second.m_TractGroups.count(tractGroup) == 0)
        m_SceneLoading = true;
    }

    bool FilteringUI::FinishedLoading()
    {
      if (!m_SceneLoading)
        return false;
      for (mitk::DataNode* group : m_DataManager.GetAll(GetTractGroupPredicate().GetPointer()))
      {
        // A group without an NbActiveROIs property, or whose count differs from the nodes below
        // it, keeps loading going; only when all match is the flag lowered and true returned,
        // once.
        auto* count = dynamic_cast<mitk::UIntProperty*>(group->GetProperty(NbActiveROIsPropertyName));
        if (!count || count->GetValue() != m_DataManager.GetNodesInTree(group, true, false).size())
          return false;
      }
      m_SceneLoading = false;
      return true;
    }

    // Always false for any node and surface.
    bool FilteringUI::SurfaceNodeUpdated(const mitk::DataNode*, mitk::Surface*) { return false; }

    // Returns an empty set for any node.
    std::set<mitk::DataNode*> FilteringUI::FilteringNodeRemoved(const mitk::DataNode*) { return {}; }

    void FilteringUI::SetMinLength(float minimum) { m_Filtering.SetMinLength(minimum); }

    void FilteringUI::SetMaxLength(float maximum) { m_Filtering.SetMaxLength(maximum); }
  } // namespace Fiber
} // namespace Orvek
