/*
 * Ties the fiber-filtering engine (`m_Filtering`) to the data-manager tree. That tree holds
 * regions, fiber datasets, tract groups under a dataset, and active-region nodes under a tract
 * group. Handlers registered through `m_Callback` respond to bool triggers (`CreateNewTractGroup`,
 * `EditActiveROIs`, `Duplicate`), to renames, to mask edits and to visibility changes; each calls
 * the engine and then emits `RequestUpdateDataset` and `RequestGenerateStats`.
 * `ManageTractGroupSelection` rebuilds a group's children from the lines chosen in the dialog, and
 * `CleanUpRemoved` keeps engine and tree consistent when nodes disappear. `m_UpdatingTractGroup`
 * is true while this code itself removes or adds children, so removal handling then leaves the
 * engine alone. During scene loading, `LoadingSceneCheck` notes groups in `m_LoadedGroups`, and
 * `FinishedLoading` rebuilds their engine lines from the active-region nodes once
 * `SceneIsComplete` holds.
 */
#include "OrvekFilteringUI.h"

#include "OrvekActiveROIsDialogBox.h"
#include "OrvekFiberPredicates.h"
#include "OrvekGroupNodes.h"

#include <OrvekCallback.h>
#include <OrvekDataManager.h>
#include <OrvekDataNodeGroup.h>
#include <OrvekMainWindow.h>
#include <OrvekPredicate.h>
#include <OrvekProperty.h>
#include <OrvekPropertyKeys.h>

#include <mitkDataNode.h>
#include <mitkLogMacros.h>
#include <mitkPropertyKeys.h>
#include <mitkSurface.h>

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <iterator>
#include <map>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      using Orvek::PropertyKeys::CreateNewTractGroup;
      using Orvek::PropertyKeys::Duplicate;
      using Orvek::PropertyKeys::EditActiveROIs;
      using Orvek::PropertyKeys::MaskUUID;
      using Orvek::PropertyKeys::ROIUUID;
      using Orvek::PropertyKeys::SelectionROI;
      using Orvek::PropertyKeys::UUID;
      using mitk::PropertyKeys::Name;
      using mitk::PropertyKeys::Visible;

      // Property keys read and written on active-region nodes: `SegmentSelection` holds the
      // integer selection mode of a line, `Not` its negation flag, both copied from and back into
      // `TractGroup::Line`.
      const char* const SegmentSelection = "SegmentSelection";
      const char* const Not = "NOT";
      const char* const FixedName = "fixedName";
      const char* const HiddenObject = "hidden object";
      // The handler a region gets for edits of its mask image.
      const char* const MaskEdited = "MaskEdited";

      // The fallback survives when the node has no such bool property, because `value` starts as
      // the fallback and `GetBoolProperty` only overwrites it when it finds one.
      bool BoolOf(const mitk::DataNode* node, const char* key, bool fallback)
      {
        bool value = fallback;
        node->GetBoolProperty(key, value);
        return value;
      }

      // Reads a bool trigger; when set, puts it back to false and returns true.
      bool TakeTrigger(mitk::DataNode* node, const char* key)
      {
        if (!BoolOf(node, key, false))
          return false;
        // The reset lets the next true value fire the handler again; if the reset itself reaches
        // the handler, the check above sees false and returns at once.
        node->SetBoolProperty(key, false);
        return true;
      }

      // Whether the program has a widget user interface to show dialogs in.
      bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

      // The warning is always logged; the message box is shown only when a widget application
      // exists, so a program without widgets is not stopped by a dialog.
      void Inform(const QString& text)
      {
        MITK_WARN << text.toStdString();
        if (HasWidgets())
          QMessageBox::information(Common::MainWindow(), "Axonel", text, QMessageBox::Ok);
      }

      // A scene's "SegmentSelection": absent or outside the four modes means "Any part".
      SelectionMode ModeOf(const mitk::DataNode* node)
      {
        // A missing property skips the range check and keeps `ANY_PART`; a stored value below
        // `ANY_PART` or above `NO_END` is logged and replaced by `ANY_PART`.
        int mode = ANY_PART;
        if (node->GetIntProperty(SegmentSelection, mode) && (mode < ANY_PART || mode > NO_END))
        {
          MITK_WARN << "Active region " << node->GetName() << " has the invalid selection mode " << mode
                    << "; using \"Any part\".";
          mode = ANY_PART;
        }
        return static_cast<SelectionMode>(mode);
      }
    } // namespace

    // A tract group's `NbActiveROIs` records how many children it had when last written; scene
    // loading compares it with the current child count to tell whether a group's nodes have all
    // arrived.
    const char* FilteringUI::NbActiveROIsPropertyName = "NbActiveROIs";

    // Only references are kept, so the callback registry, data manager, colours and engine must
    // outlive this object.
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

    void FilteringUI::SetMinLength(float minimum) { m_Filtering.SetMinLength(minimum); }

    void FilteringUI::SetMaxLength(float maximum) { m_Filtering.SetMaxLength(maximum); }

    // ---- Regions

    void FilteringUI::SetROIProperties(mitk::DataNode* node) const
    {
      if (!node)
      {
        MITK_WARN << "SetROIProperties: no node.";
        return;
      }
      // Helper objects and nodes flagged "hidden object" are never marked here, so `GetAllROIs`
      // leaves them out unless something else sets `SelectionROI` on them.
      if (!BoolOf(node, mitk::PropertyKeys::HelperObject, false) && !BoolOf(node, HiddenObject, false))
        node->SetBoolProperty(SelectionROI, true);
    }

    std::vector<mitk::DataNode*> FilteringUI::GetAllROIs() const
    {
      // Every node with `SelectionROI` true counts as a region; this list drives tract-group
      // creation, editing and the per-region handlers.
      return m_DataManager.GetAll(Orvek::Predicate::Property(SelectionROI, true).GetPointer());
    }

    mitk::DataNode* FilteringUI::GetROILinkedTo(const mitk::DataNode* activeROI) const
    {
      if (!activeROI)
        return nullptr;
      // An active region stores its region's UUID under `ROIUUID`, and the region is the node
      // whose `UUID` matches; if several match, the first one is used.
      const auto related = m_DataManager.AllNodesRelatedByUUID(activeROI, ROIUUID, UUID);
      return related.empty() ? nullptr : related.front();
    }

    void FilteringUI::AddActionsToROI(mitk::DataNode* node)
    {
      if (!node)
      {
        MITK_WARN << "AddActionsToROI: no node.";
        return;
      }
      // Only this object's handlers are replaced; others (a surface's colour) stay.
      m_Callback.Remove(node, Name);
      // Removing before adding keeps repeated calls from stacking duplicate handlers;
      // `ManageTractGroupSelection` calls this for every region on each edit.
      m_Callback.Remove(node, MaskEdited);

      // A rename reaches every active-region node whose `ROIUUID` points at this region, in all
      // tract groups of all datasets.
      m_Callback.Add(Name, node, [this](mitk::DataNode* region) {
        const std::string name = region->GetName();
        for (mitk::DataNode* active : m_DataManager.AllNodesRelatedByUUID(region, UUID, ROIUUID))
          active->SetName(name);
      });

      // Only masks get the edit handler, and it is registered with the node's current data object.
      if (IsMaskPredicate()->CheckNode(node))
        m_Callback.SetCallback(MaskEdited, node, node->GetData(), [this](mitk::DataNode* region) {
          const mitk::BaseData* image = region->GetData();
          // False from `UpdateResults` means nothing needs redrawing, so no signal is sent.
          if (!m_Filtering.UpdateResults(image, true))
            return;
          // Each dataset filtered by this image is redrawn, then stats are requested once.
          for (const mitk::DataNode* dataset : m_Filtering.LinkedDatasets(image))
            emit RequestUpdateDataset(const_cast<mitk::DataNode*>(dataset));
          emit RequestGenerateStats();
        });
    }

    // ---- Categories and datasets

    void FilteringUI::AddActionsToTractsCategory(mitk::DataNode* node)
    {
      if (!node)
      {
        MITK_WARN << "AddActionsToTractsCategory: no node.";
        return;
      }
      // Categories react only to being shown; the hide and final handlers do nothing.
      const auto nothing = [] {};
      const auto show = [this, node] {
        bool any = false;
        const auto& known = m_Filtering.GetDatasets();
        // Descendants the engine does not know are skipped, and stats are requested once after all
        // redraws instead of once per dataset.
        for (mitk::DataNode* dataset : m_DataManager.GetNodesInTree(node, true, false))
          if (known.count(dataset) && m_Filtering.UpdateResultsLinkedTo(dataset))
          {
            emit RequestUpdateDataset(dataset);
            any = true;
          }
        if (any)
          emit RequestGenerateStats();
      };
      m_Callback.AddVisibilityCallback(node, show, nothing, nothing, m_DataManager);
    }

    void FilteringUI::AddActionsToDataset(mitk::DataNode* node)
    {
      if (!node)
      {
        MITK_WARN << "AddActionsToDataset: no node.";
        return;
      }
      const auto nothing = [] {};
      const auto show = [this, node] {
        // Nothing happens when the engine does not know this dataset or reports no change in its
        // linked results.
        if (m_Filtering.GetDatasets().count(node) && m_Filtering.UpdateResultsLinkedTo(node))
        {
          emit RequestUpdateDataset(node);
          emit RequestGenerateStats();
        }
      };
      m_Callback.AddVisibilityCallback(node, show, nothing, nothing, m_DataManager);
      // The trigger property starts false; setting it to true runs `OnCreateNewTractGroup`, which
      // sets it back to false.
      m_Callback.Add<bool>(CreateNewTractGroup, false, node,
                           [this](mitk::DataNode* dataset) { OnCreateNewTractGroup(dataset); });
    }

    void FilteringUI::OnCreateNewTractGroup(mitk::DataNode* dataset)
    {
      // Only a trigger that was true proceeds; the reset inside `TakeTrigger` makes a second,
      // false-valued call return here.
      if (!TakeTrigger(dataset, CreateNewTractGroup))
        return;
      const std::vector<mitk::DataNode*> regions = GetAllROIs();
      if (regions.empty())
      {
        Inform("Can't create a tractGroup because there's no ROI.");
        return;
      }
      // Checked only on a non-empty list; when every region is a surface, filtering needs the
      // reference anatomy from `GetAnat`.
      const bool onlySurfaces = std::all_of(regions.begin(), regions.end(),
                                            [](const mitk::DataNode* r) { return IsSurfaceAndWeCare(r, false); });
      if (onlySurfaces && !m_DataManager.GetAnat())
      {
        Inform("Can't create a tractGroup because the only available ROIs are Surfaces and you must load a "
               "reference anatomy to filter with a surface.");
        return;
      }
      // The new node is not in storage yet; `ManageTractGroupSelection` adds it only when at least
      // one region ends active, and handlers are attached only in that case.
      const itk::SmartPointer<mitk::DataNode> group = NewTractGroupNode("NewTractGroup");
      if (ManageTractGroupSelection(dataset, group))
        AddActionsToTractGroup(true, dataset, group);
    }

    // ---- Tract groups

    itk::SmartPointer<mitk::DataNode> FilteringUI::NewTractGroupNode(const std::string& name) const
    {
      // `GroupPropertyName` set to `TractGroupName` is what marks the node as a tract group;
      // `EditActiveROIs` starts false so that only a later true is a request.
      auto node = mitk::DataNode::New();
      node->SetData(Orvek::Common::DataNodeGroup::New());
      node->SetName(name);
      node->SetBoolProperty(Visible, true);
      node->SetStringProperty(GroupPropertyName, TractGroupName);
      node->SetBoolProperty(EditActiveROIs, false);
      return node;
    }

    bool FilteringUI::IsInStorage(const mitk::DataNode* node) const
    {
      return m_DataManager.IsInStorage(node);
    }

    unsigned int FilteringUI::CountChildren(const mitk::DataNode* node) const
    {
      // Used as the number of active-region children a group has, both for `NbActiveROIs` and for
      // the completeness checks.
      return static_cast<unsigned int>(m_DataManager.GetNodesInTree(node, true, false).size());
    }

    void FilteringUI::SetNbActiveROIs(mitk::DataNode* tractGroup, unsigned int count) const
    {
      Orvek::Property::Set<unsigned int>(tractGroup, NbActiveROIsPropertyName, count);
    }

    bool FilteringUI::ManageTractGroupSelection(mitk::DataNode* dataset, mitk::DataNode* tractGroup)
    {
      if (!dataset || !tractGroup)
      {
        MITK_WARN << "ManageTractGroupSelection: no dataset or no tract group.";
        return false;
      }
      const std::vector<mitk::DataNode*> regions = GetAllROIs();
      // Returning before `GetTractGroup` leaves the engine untouched when no region exists.
      if (regions.empty())
        return false;
      // The dialog or the auto setup edits this record's `m_Lines` in place.
      TractGroup& group = m_Filtering.GetTractGroup(dataset, tractGroup);
      const bool hasAnatomy = m_DataManager.GetAnat() != nullptr;

      // A test's preset answers in place of the user; otherwise the user is asked.
      if (ActiveROIsDialogBox::LinesToAutoSetup)
        ActiveROIsDialogBox::AutoSetup(group, regions, hasAnatomy);
      else
      {
        // A copy of the lines before editing, so that a cancel can put them back.
        const auto kept = group.m_Lines;
        // A new group leaves nothing behind; an existing one keeps its lines.
        const auto keepGroupAsItWas = [&] {
          // A group with nothing found under it is deleted from the engine on cancel; otherwise
          // its copied lines are restored.
          if (m_DataManager.GetAll(std::string(), tractGroup).empty())
            m_Filtering.DeleteTractGroup(dataset, tractGroup);
          else
            group.m_Lines = kept;
        };
        if (!HasWidgets())
        {
          MITK_ERROR << "The active regions of " << tractGroup->GetName() << " of " << dataset->GetName()
                     << " cannot be chosen: the program has no window to ask in.";
          keepGroupAsItWas();
          return false;
        }
        ActiveROIsDialogBox dialog(Common::MainWindow());
        if (!dialog.GenerateDialogBox(group, tractGroup, regions, hasAnatomy))
        {
          keepGroupAsItWas();
          return false;
        }
      }

      // The engine applies the chosen lines first; they are then copied because `m_Lines` is
      // cleared below and refilled from the copy.
      m_Filtering.UpdateTractGroup(dataset, group);
      const auto lines = group.m_Lines;
      // A region counts as active when a line exists for its data and that line's `m_Active` is
      // set.
      const auto isActive = [&lines](const mitk::DataNode* region) {
        const auto line = lines.find(region->GetData());
        return line != lines.end() && line->second.m_Active;
      };

      // While the flag is set, `CleanUpRemoved` sees each removed child as part of a rebuild and
      // neither deletes the group nor its engine lines.
      m_UpdatingTractGroup = true;
      m_DataManager.RemoveAllChildren(tractGroup);
      group.m_Lines.clear();
      m_UpdatingTractGroup = false;

      // The check runs on the copy, because the group's own lines were just cleared.
      if (std::none_of(regions.begin(), regions.end(), isActive))
      {
        if (!IsInStorage(tractGroup))
        {
          // A new group that ends empty leaves nothing behind.
          m_Filtering.DeleteTractGroup(dataset, tractGroup);
          return false;
        }
        // An existing group without any active region shows nothing until it is edited again.
        SetNbActiveROIs(tractGroup, CountChildren(tractGroup));
        // Hidden so that it filters nothing until the user edits it again.
        tractGroup->SetBoolProperty(Visible, false);
        emit RequestUpdateDataset(dataset);
        emit RequestGenerateStats();
        return false;
      }

      // The flag covers the node additions too, including the group's own addition under the
      // dataset for a new group.
      m_UpdatingTractGroup = true;
      if (!IsInStorage(tractGroup))
        m_DataManager.AddNode(tractGroup, dataset);
      m_DataManager.ShowAllParents(tractGroup);
      for (mitk::DataNode* region : regions)
      {
        // Every region gets fresh handlers, active or not, so a region added since the last edit
        // gets them too.
        AddActionsToROI(region);
        if (!isActive(region))
          continue;
        // Only active lines are recreated; for example, with regions A, B and C where only A and C
        // are active, the group ends with two lines, two child nodes and `NbActiveROIs` 2.
        TractGroup::Line& line = group.m_Lines[region->GetData()];
        line = lines.at(region->GetData());
        const itk::SmartPointer<mitk::DataNode> active = NewActiveROINode(region, line);
        m_DataManager.AddNode(active, tractGroup);
        // The line keeps its node so the engine side can reach the active-region node later.
        line.m_ActiveROINode = active;
        AddActionsToActiveROI(dataset, tractGroup, active);
      }
      m_UpdatingTractGroup = false;

      // Written after the children exist, so a later scene check finds the stored count equal to
      // the real one.
      SetNbActiveROIs(tractGroup, CountChildren(tractGroup));
      emit RequestUpdateDataset(dataset);
      // Stats by visibility are recomputed only when the dataset holds a `FilteredFiberBundle`.
      if (auto* bundle = dynamic_cast<mitk::FilteredFiberBundle*>(dataset->GetData()))
        bundle->CalculateStatsUsingVisibility();
      emit RequestGenerateStats();
      return true;
    }

    itk::SmartPointer<mitk::DataNode> FilteringUI::NewActiveROINode(const mitk::DataNode* region,
                                                                   const TractGroup::Line& line)
    {
      // The node takes the region's name and is linked to it through `ROIUUID`. `FixedName` is
      // set, and the mode and negation flag come from the line, so a saved scene can rebuild the
      // line from the node alone.
      auto node = mitk::DataNode::New();
      node->SetData(Orvek::Common::DataNodeGroup::New());
      node->SetName(region->GetName());
      node->SetStringProperty(GroupPropertyName, ActiveROIName);
      m_DataManager.CopyUUID(region, node, ROIUUID);
      node->SetBoolProperty(FixedName, true);
      node->SetBoolProperty(Visible, true);
      node->SetIntProperty(SegmentSelection, line.m_Mode);
      node->SetBoolProperty(Not, line.m_Not);
      return node;
    }

    void FilteringUI::AddActionsToActiveROI(mitk::DataNode* dataset, mitk::DataNode* tractGroup,
                                            mitk::DataNode* activeROI)
    {
      if (!dataset || !tractGroup || !activeROI)
      {
        MITK_WARN << "AddActionsToActiveROI: no dataset, tract group or active region.";
        return;
      }
      // The region is looked up every time a handler runs, not at registration, so it follows the
      // region's current data after `SurfaceNodeUpdated` swaps a surface.
      const auto region = [this, activeROI]() -> const mitk::BaseData* {
        const mitk::DataNode* node = GetROILinkedTo(activeROI);
        if (!node)
          MITK_WARN << "Active region " << activeROI->GetName() << " has no region.";
        return node ? node->GetData() : nullptr;
      };
      // Showing or hiding the node switches the region on or off in this group only; a missing
      // region is logged and skipped.
      const auto show = [this, dataset, tractGroup, region] {
        if (const mitk::BaseData* data = region())
          m_Filtering.EnableROIInTractGroup(dataset, tractGroup, data);
      };
      const auto hide = [this, dataset, tractGroup, region] {
        if (const mitk::BaseData* data = region())
          m_Filtering.DisableROIInTractGroup(dataset, tractGroup, data);
      };
      const auto final = [this, dataset] {
        emit RequestUpdateDataset(dataset);
        emit RequestGenerateStats();
      };
      // The previous visibility handler is removed so that a rebuild or a load does not leave two
      // handlers on the node.
      m_Callback.Remove(activeROI, Visible);
      m_Callback.AddVisibilityCallback(activeROI, show, hide, final, m_DataManager);
    }

    void FilteringUI::AddActionsToTractGroup(bool withVisibility, mitk::DataNode* dataset, mitk::DataNode* tractGroup)
    {
      if (!dataset || !tractGroup)
      {
        MITK_WARN << "AddActionsToTractGroup: no dataset or no tract group.";
        return;
      }
      // With false only the trigger handlers are rebound; every call in this file passes true.
      if (withVisibility)
      {
        const auto show = [this, dataset, tractGroup] { m_Filtering.EnableTractGroup(dataset, tractGroup); };
        const auto hide = [this, dataset, tractGroup] { m_Filtering.DisableTractGroup(dataset, tractGroup); };
        const auto final = [this, dataset] {
          emit RequestUpdateDataset(dataset);
          emit RequestGenerateStats();
        };
        m_Callback.Remove(tractGroup, Visible);
        m_Callback.AddVisibilityCallback(tractGroup, show, hide, final, m_DataManager);
      }
      // Each trigger handler is removed before it is added again, so the function may be called
      // repeatedly on the same group.
      m_Callback.Remove(tractGroup, EditActiveROIs);
      m_Callback.Add<bool>(EditActiveROIs, false, tractGroup,
                           [this, dataset](mitk::DataNode* group) { OnEditActiveROIs(dataset, group); });
      m_Callback.Remove(tractGroup, Duplicate);
      m_Callback.Add<bool>(Duplicate, false, tractGroup,
                           [this, dataset](mitk::DataNode* group) { OnDuplicate(dataset, group); });
    }

    void FilteringUI::OnEditActiveROIs(mitk::DataNode* dataset, mitk::DataNode* tractGroup)
    {
      if (!TakeTrigger(tractGroup, EditActiveROIs))
        return;
      // The group is made visible only when the edit leaves at least one region active; a cancel
      // or an all-inactive result leaves visibility as `ManageTractGroupSelection` set it.
      if (ManageTractGroupSelection(dataset, tractGroup))
        tractGroup->SetBoolProperty(Visible, true);
    }

    void FilteringUI::OnDuplicate(mitk::DataNode* dataset, mitk::DataNode* tractGroup)
    {
      if (!TakeTrigger(tractGroup, Duplicate))
        return;
      // The copy is named "Dup " plus the source name, gets its handlers first and starts hidden.
      const itk::SmartPointer<mitk::DataNode> copy = NewTractGroupNode("Dup " + tractGroup->GetName());
      AddActionsToTractGroup(true, dataset, copy);
      copy->SetBoolProperty(Visible, false);
      // The engine knows the copy before it enters the storage, so its arrival is not taken
      // for a scene being loaded.
      TractGroup& lines = m_Filtering.DuplicateDataset(dataset, tractGroup, copy);
      m_DataManager.AddNode(copy, dataset);
      // The hide handlers of the new active-region nodes must run.
      m_Callback.m_Running = false;

      for (auto entry = lines.m_Lines.begin(); entry != lines.m_Lines.end();)
      {
        // Lines are keyed by region data, so the region node is found from the data; a region that
        // is no longer loaded has its line dropped.
        mitk::DataNode* region = m_DataManager.GetNodeContainingThis(entry->first);
        if (!region)
        {
          MITK_WARN << "Duplicate: a region of " << tractGroup->GetName() << " is no longer loaded.";
          // `erase` returns the next entry, so the loop skips `++entry` here.
          entry = lines.m_Lines.erase(entry);
          continue;
        }
        TractGroup::Line& line = entry->second;
        // Each copied line starts inactive to match its hidden node. The handlers are attached
        // before `Visible` is set to false, so the hide handler is the one that runs.
        line.m_Active = false;
        const itk::SmartPointer<mitk::DataNode> active = NewActiveROINode(region, line);
        AddActionsToActiveROI(dataset, copy, active);
        active->SetBoolProperty(Visible, false);
        line.m_ActiveROINode = active;
        m_DataManager.AddNode(active, copy);
        ++entry;
      }
      // Counts only the nodes actually added, after lines of missing regions were dropped.
      SetNbActiveROIs(copy, CountChildren(copy));
    }

    // ---- Surfaces of masks

    bool FilteringUI::SurfaceNodeUpdated(const mitk::DataNode* node, mitk::Surface* surface)
    {
      if (!node)
      {
        MITK_WARN << "SurfaceNodeUpdated: no node.";
        return false;
      }
      std::string mask;
      // Only a node with a non-empty `MaskUUID` can replace an earlier surface of the same mask.
      if (!node->GetStringProperty(MaskUUID, mask) || mask.empty())
        return false;
      const auto related = m_DataManager.AllNodesRelatedByUUID(node, MaskUUID, MaskUUID);
      // The list is expected to hold this node as well, so at least two entries are needed for an
      // earlier one to exist.
      if (related.size() <= 1)
        return false;
      // The earlier node is whichever of the first two entries is not this one; for example, {old,
      // node} and {node, old} both give old.
      mitk::DataNode* earlier = related[0] != node ? related[0] : related[1];
      // Kept alive until the engine has swapped it out.
      const itk::SmartPointer<mitk::Surface> old = dynamic_cast<mitk::Surface*>(earlier->GetData());
      earlier->SetData(surface);
      // The datasets whose results changed are redrawn, and stats are requested only if there was
      // at least one.
      const auto touched = m_Filtering.ReplaceROI(old, surface);
      for (const mitk::DataNode* dataset : touched)
        emit RequestUpdateDataset(const_cast<mitk::DataNode*>(dataset));
      if (!touched.empty())
        emit RequestGenerateStats();
      // True means a surface was handed over, even when no dataset was affected.
      return true;
    }

    // ---- Removal

    bool FilteringUI::HasLine(const mitk::DataNode* dataset, const mitk::DataNode* tractGroup,
                              const mitk::BaseData* region) const
    {
      // Returns whether the engine still holds a line for the region in that group; an unknown
      // dataset or group gives false.
      const auto& datasets = m_Filtering.GetDatasets();
      const auto info = datasets.find(dataset);
      if (info == datasets.end())
        return false;
      const auto group = info->second.m_TractGroups.find(tractGroup);
      return group != info->second.m_TractGroups.end() && group->second.m_Lines.count(region);
    }

    void FilteringUI::RemoveWithHandlers(const mitk::DataNode* node)
    {
      // Handlers are removed before the node leaves storage, so none of them stays registered for
      // a removed node.
      m_Callback.Remove(node, std::string());
      m_DataManager.RemoveNode(node);
    }

    std::set<mitk::DataNode*> FilteringUI::FilteringNodeRemoved(const mitk::DataNode* node)
    {
      // Collects the datasets that need a redraw, keeping only those the engine still knows.
      std::set<mitk::DataNode*> datasets = CleanUpRemoved(node);
      // A dataset being removed itself has already left the engine.
      const auto& known = m_Filtering.GetDatasets();
      for (auto dataset = datasets.begin(); dataset != datasets.end();)
        dataset = known.count(*dataset) ? std::next(dataset) : datasets.erase(dataset);
      return datasets;
    }

    std::set<mitk::DataNode*> FilteringUI::CleanUpRemoved(const mitk::DataNode* node)
    {
      std::set<mitk::DataNode*> datasets;
      if (!node)
        return datasets;

      // Removing a tract group deletes its engine record when present and removes its children
      // with their handlers; the parent dataset is returned for a redraw.
      if (IsTractGroup(node))
      {
        // The smart pointer keeps the parent node alive while the children are removed.
        const itk::SmartPointer<mitk::DataNode> dataset = m_DataManager.GetParent(node);
        const auto& known = m_Filtering.GetDatasets();
        const auto info = known.find(dataset);
        if (info != known.end() && info->second.m_TractGroups.count(node))
          m_Filtering.DeleteTractGroup(dataset, node);
        for (mitk::DataNode* child : m_DataManager.GetNodesInTree(node, false, false))
          RemoveWithHandlers(child);
        if (dataset)
          datasets.insert(dataset);
        return datasets;
      }

      if (IsActiveROI(node))
      {
        const itk::SmartPointer<mitk::DataNode> tractGroup = m_DataManager.GetParent(node);
        const itk::SmartPointer<mitk::DataNode> dataset = tractGroup ? m_DataManager.GetParent(tractGroup) : nullptr;
        const mitk::DataNode* region = GetROILinkedTo(node);
        const mitk::BaseData* data = region ? region->GetData() : nullptr;
        bool groupRemoved = false;
        // During a rebuild the group and its lines are left as they are; only `NbActiveROIs` is
        // adjusted below.
        if (!m_UpdatingTractGroup && tractGroup)
        {
          // The count still includes the node being removed, so 1 means it is the group's last
          // child and the whole group is removed.
          if (CountChildren(tractGroup) == 1)
          {
            RemoveWithHandlers(tractGroup);
            groupRemoved = true;
          }
          // The line may be gone already (its region is being deleted).
          if (HasLine(dataset, tractGroup, data))
            m_Filtering.DeleteROIInTractGroup(dataset, tractGroup, data);
        }
        if (tractGroup && !groupRemoved)
          SetNbActiveROIs(tractGroup, std::max(CountChildren(tractGroup), 1u) - 1);
        if (dataset)
          datasets.insert(dataset);
        return datasets;
      }

      // Any other node is treated as a region: the engine drops its lines and returns the
      // active-region nodes that used its data.
      for (mitk::DataNode* active : m_Filtering.DeleteROI(node->GetData()))
      {
        if (!active)
          continue;
        // Holding the node keeps it alive while its parent is read and the node is removed.
        const itk::SmartPointer<mitk::DataNode> keepActive = active;
        const itk::SmartPointer<mitk::DataNode> tractGroup = m_DataManager.GetParent(active);
        const itk::SmartPointer<mitk::DataNode> dataset = tractGroup ? m_DataManager.GetParent(tractGroup) : nullptr;
        RemoveWithHandlers(active);
        if (!tractGroup)
          continue;
        if (dataset)
          datasets.insert(dataset);
        // A group left without children is removed; otherwise its stored count is updated.
        const unsigned int remaining = CountChildren(tractGroup);
        if (remaining > 0)
          SetNbActiveROIs(tractGroup, remaining);
        else
          RemoveWithHandlers(tractGroup);
      }
      return datasets;
    }

    // ---- Scene loading

    void FilteringUI::LoadingSceneCheck(const mitk::DataNode* tractGroup)
    {
      if (!tractGroup)
        return;
      // Once a load has started, each further group is only noted.
      if (m_SceneLoading)
      {
        NoteLoadedGroup(tractGroup);
        return;
      }
      const mitk::DataNode* dataset = m_DataManager.GetParent(tractGroup);
      if (!dataset)
      {
        MITK_WARN << "Tract group " << tractGroup->GetName() << " has no fiber dataset.";
        return;
      }
      const auto& known = m_Filtering.GetDatasets();
      const auto info = known.find(dataset);
      unsigned int count = 0;
      // A load starts when the dataset or the group is unknown to the engine, or when the stored
      // `NbActiveROIs` equals the current child count. A known group without the property, or with
      // a different count, starts nothing.
      if (info == known.end() || !info->second.m_TractGroups.count(tractGroup) ||
          (tractGroup->GetUIntProperty(NbActiveROIsPropertyName, count) && count == CountChildren(tractGroup)))
      {
        m_SceneLoading = true;
        NoteLoadedGroup(tractGroup);
      }
    }

    void FilteringUI::NoteLoadedGroup(const mitk::DataNode* tractGroup)
    {
      // Groups are compared by pointer, so a group noted twice is listed once.
      const auto same = [tractGroup](const auto& loaded) { return loaded.GetPointer() == tractGroup; };
      if (std::none_of(m_LoadedGroups.begin(), m_LoadedGroups.end(), same))
        m_LoadedGroups.emplace_back(tractGroup);
    }

    std::vector<mitk::DataNode*> FilteringUI::ActiveROIsOf(const mitk::DataNode* tractGroup) const
    {
      return m_DataManager.GetAll(GetActiveROIPredicate().GetPointer(), tractGroup);
    }

    bool FilteringUI::SceneIsComplete() const
    {
      // Every tract group loaded since the last rebuild (those without active regions too) has
      // its active-region nodes, each finds its region, and its fiber dataset is the engine's;
      // groups without a dataset are left out. Only these groups are looked at, so a scene's
      // nodes cost no walk over the whole storage each.
      const auto& known = m_Filtering.GetDatasets();
      bool anyGroup = false;
      for (const auto& group : m_LoadedGroups)
      {
        if (!IsInStorage(group))
          continue;
        unsigned int expected = 0;
        group->GetUIntProperty(NbActiveROIsPropertyName, expected);
        // A missing property reads as 0, so such a group counts as complete only while it has no
        // children.
        if (expected != CountChildren(group))
          return false;
        const mitk::DataNode* dataset = m_DataManager.GetParent(group);
        if (!dataset)
          continue;
        const auto info = known.find(dataset);
        // The dataset must be known to the engine and already hold its bundle before lines can be
        // rebuilt.
        if (info == known.end() || !info->second.m_Bundle)
          return false;
        anyGroup = true;
      }
      // Region links are checked only after every count matched, so the lookups by UUID are not
      // run on a partial scene.
      for (const auto& group : m_LoadedGroups)
        if (IsInStorage(group))
          for (const mitk::DataNode* active : ActiveROIsOf(group))
            if (!GetROILinkedTo(active))
              return false;
      // False when no noted group in storage sits under a dataset, so a load made only of orphan
      // groups never finishes.
      return anyGroup;
    }

    bool FilteringUI::FinishedLoading()
    {
      // May be called after every arrival; it does nothing until a load has started and the scene
      // is complete.
      if (!m_SceneLoading || !SceneIsComplete())
        return false;

      // The loaded groups take their lines from their active-region nodes; groups built before
      // keep theirs.
      std::map<mitk::DataNode*, std::vector<mitk::DataNode*>> noted;
      // Each region node is listed once, so its handlers are attached only once.
      std::vector<mitk::DataNode*> regions;
      for (const auto& loaded : m_LoadedGroups)
      {
        auto* tractGroup = const_cast<mitk::DataNode*>(loaded.GetPointer());
        if (!IsInStorage(tractGroup))
          continue;
        mitk::DataNode* dataset = m_DataManager.GetParent(tractGroup);
        if (!dataset)
        {
          for (const mitk::DataNode* active : ActiveROIsOf(tractGroup))
            MITK_WARN << "Active region " << active->GetName() << " is not inside a tract group of a dataset.";
          continue;
        }
        // Groups are collected per dataset, and their handlers are attached only after every line
        // exists.
        auto& groups = noted[dataset];
        groups.push_back(tractGroup);
        DataSetInfo& info = m_Filtering.GetDataset(dataset);
        // Groups without active regions show nothing but are the engine's and keep their handlers.
        TractGroup& lines = info.m_TractGroups[tractGroup];
        for (mitk::DataNode* active : ActiveROIsOf(tractGroup))
        {
          // `SceneIsComplete` has checked that each active-region node finds its region.
          mitk::DataNode* regionNode = GetROILinkedTo(active);
          if (std::find(regions.begin(), regions.end(), regionNode) == regions.end())
            regions.push_back(regionNode);
          const mitk::BaseData* region = regionNode->GetData();
          TractGroup::Line& line = lines.m_Lines[region];
          AddActionsToActiveROI(dataset, tractGroup, active);
          line.m_ActiveROINode = active;
          // A missing visibility counts as active, and a missing `Not` leaves the line's current
          // value.
          line.m_Active = BoolOf(active, Visible, true);
          line.m_Mode = ModeOf(active);
          active->GetBoolProperty(Not, line.m_Not);
          // Results for the region are computed as each line is filled.
          m_Filtering.RealFiltering(info, region, info.m_Results[region], true);
        }
      }
      for (mitk::DataNode* region : regions)
        AddActionsToROI(region);
      for (const auto& [dataset, groups] : noted)
        for (mitk::DataNode* tractGroup : groups)
          AddActionsToTractGroup(true, dataset, tractGroup);
      // Clearing the list and the flag lets the next loaded scene start a fresh load.
      m_LoadedGroups.clear();
      m_SceneLoading = false;
      return true;
    }
  } // namespace Fiber
} // namespace Orvek
