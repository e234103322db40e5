/*
 * Registers the three category group nodes (anatomies, ROIs, tracts) with the data manager and
 * attaches per-category callbacks to them. It can also swap a held group node for another node
 * that carries the same category property. InitializeGroupNode adds a node once and picks a setup
 * routine from its category string. EnsureAllGroupsExist feeds it the three nodes held in the
 * shared GroupNodes. SetupGroupIfRequired handles an incoming node that already has a category: it
 * drops the old node's callbacks, moves the old subtree under the new node, stores the new node in
 * the GroupNodes slot and runs the same setup on it.
 */
#include "OrvekGroupNodeManager.h"

#include "OrvekFiber2DDisplay.h"
#include "OrvekFiberSaver.h"
#include "OrvekFibersColors.h"
#include "OrvekFilteringUI.h"
#include "OrvekGroupNodes.h"

#include <mitkPropertyKeys.h>
#include <OrvekCallback.h>
#include <OrvekDataManager.h>
#include <OrvekPropertyKeys.h>
#include <OrvekView.h>

#include <mitkDataNode.h>
#include <mitkLogMacros.h>

#include <deque>
#include <utility>

namespace Orvek
{
  namespace Fiber
  {
    GroupNodeManager::GroupNodeManager(Callback& callback, DataManager& dataManager, FibersColors& fibersColors,
                                       FilteringUI& filteringUI, GroupNodes& groupNodes,
                                       std::function<void(mitk::DataNode*)> createROI)
      : m_Callback(callback),
        m_DataManager(dataManager),
        m_FibersColors(fibersColors),
        m_FilteringUI(filteringUI),
        m_GroupNodes(groupNodes),
        m_CreateROI(std::move(createROI))
    {
    }

    bool GroupNodeManager::IsGroupNodePresent(mitk::DataNode* node)
    {
      return m_DataManager.IsInStorage(node);
    }

    void GroupNodeManager::InitializeGroupNode(mitk::DataNode* node)
    {
      // A null node is ignored. A node already in storage returns here, so repeated calls neither
      // add it twice nor register its callbacks again.
      if (!node || IsGroupNodePresent(node))
        return;
      m_DataManager.AddNode(node, nullptr);
      // A node whose category string matches none of the three names is still added, but gets no
      // callbacks.
      if (IsAnatomiesCategory(node))
        SetupAnatomiesGroup(node);
      else if (IsTractsCategory(node))
        SetupTractsGroup(node);
      else if (IsROIsCategory(node))
        SetupROIsGroup(node);
    }

    void GroupNodeManager::EnsureAllGroupsExist()
    {
      // Each held node passes the duplicate check in InitializeGroupNode, so calling this again
      // after the groups exist changes nothing.
      InitializeGroupNode(m_GroupNodes.m_Anatomies);
      InitializeGroupNode(m_GroupNodes.m_ROIs);
      InitializeGroupNode(m_GroupNodes.m_Tracts);
    }

    void GroupNodeManager::SetupAnatomiesGroup(mitk::DataNode* node)
    {
      m_Callback.AddVisibilityCallback(node, m_DataManager);
    }

    void GroupNodeManager::SetupROIsGroup(mitk::DataNode* node)
    {
      m_Callback.AddVisibilityCallback(node, m_DataManager);
      m_FibersColors.SetROIsCategoryActions(node);
      // Setting the Create property on the ROIs group calls the ROI-creation function passed to
      // the constructor, with the node as argument.
      m_Callback.Add<const char*>(PropertyKeys::Create, "", node, m_CreateROI);
    }

    void GroupNodeManager::SetupTractsGroup(mitk::DataNode* node)
    {
      // Only the third callback does work: a visibility change recomputes the per-renderer 2D
      // visibility of the tracts' children. The two empty lambdas leave the other hooks idle.
      m_Callback.AddVisibilityCallback(
        node, [] {}, [] {}, [this, node] { ApplyTracts2DVisibility(node); }, m_DataManager);
      m_FibersColors.SetTractsCategoryActions(node);
      m_FilteringUI.AddActionsToTractsCategory(node);
      m_Callback.Add<const char*>(PropertyKeys::Save, "", node, [this](mitk::DataNode* tracts) {
        std::string request;
        tracts->GetStringProperty(PropertyKeys::Save, request);
        // An empty value means no pending request. The handler resets the property to this value
        // below before saving.
        if (request.empty())
          return;
        tracts->SetStringProperty(PropertyKeys::Save, "");
        // The request value "dm" passes true to Save, and any other non-empty value passes false.
        Saver::Instance().Save(request == "dm", m_DataManager);
      });
    }

    void GroupNodeManager::ApplyTracts2DVisibility(mitk::DataNode* tracts)
    {
      bool visible = true;
      // A missing Visible property leaves the group counted as visible.
      tracts->GetBoolProperty(mitk::PropertyKeys::Visible, visible);
      bool on = false;
      // The 2D switch is read only when the group is visible. Hidden group: every child is hidden
      // in every 2D renderer. Visible group with switch on: children are shown. Visible group with
      // switch off: children are hidden. Visible group whose switch cannot be read: nothing
      // changes.
      if (visible && !Get2DDisplaySwitch(on))
      {
        MITK_WARN << "No 2D fiber settings widget: the 2D visibility of the tracts is left unchanged.";
        return;
      }
      const std::vector<mitk::BaseRenderer*> renderers = View::Get2DRenderers();
      for (mitk::DataNode* child : m_DataManager.GetNodesInTree(tracts, true, false))
        for (mitk::BaseRenderer* renderer : renderers)
          if (renderer)
            child->SetVisibility(visible && on, renderer);
    }

    bool GroupNodeManager::SetupGroupIfRequired(mitk::DataNode* node)
    {
      std::string category;
      // A node without the category property returns false. A node with the property returns true
      // even if its category is unknown.
      if (!node || !node->GetStringProperty(GroupNodes::CategoryPropertyName, category))
        return false;
      itk::SmartPointer<mitk::DataNode>* slot = nullptr;
      void (GroupNodeManager::*setup)(mitk::DataNode*) = nullptr;
      if (category == GroupNodes::AnatomiesCategoryName)
        slot = &m_GroupNodes.m_Anatomies, setup = &GroupNodeManager::SetupAnatomiesGroup;
      else if (category == GroupNodes::TractsCategoryName)
        slot = &m_GroupNodes.m_Tracts, setup = &GroupNodeManager::SetupTractsGroup;
      else if (category == GroupNodes::ROIsCategoryName)
        slot = &m_GroupNodes.m_ROIs, setup = &GroupNodeManager::SetupROIsGroup;
      // An unknown category leaves slot null. A node that is already held needs no replacement.
      if (!slot || slot->GetPointer() == node)
        return true;

      // The copy keeps the old node alive after its slot is overwritten and while it is removed
      // from storage.
      const itk::SmartPointer<mitk::DataNode> old = *slot;
      m_Callback.Remove(old, "");
      ReplaceCategory(old, node);
      *slot = node;
      (this->*setup)(node);
      return true;
    }

    void GroupNodeManager::ReplaceCategory(mitk::DataNode* old, mitk::DataNode* replacement)
    {
      // Re-parenting removes and adds a node again, which unlinks its own children; walk the
      // old subtree top-down so that every node ends under the parent it had.
      std::vector<std::pair<itk::SmartPointer<mitk::DataNode>, itk::SmartPointer<mitk::DataNode>>> moves;
      // All moves are collected breadth-first before any is applied, so the old tree is read in
      // full first. Example: old→A→B records (A, replacement) and then (B, A), so A moves first
      // and B is placed under A again.
      std::deque<mitk::DataNode*> pending{old};
      while (!pending.empty())
      {
        mitk::DataNode* parent = pending.front();
        pending.pop_front();
        for (mitk::DataNode* child : m_DataManager.GetNodesInTree(parent, true, false))
        {
          moves.emplace_back(child, parent == old ? replacement : parent);
          pending.push_back(child);
        }
      }
      for (const auto& move : moves)
        m_DataManager.ChangeParent(move.first, move.second);
      // The old node is removed only after every descendant has been moved off it.
      m_DataManager.RemoveNode(old);
    }
  } // namespace Fiber
} // namespace Orvek
