/*
 * Handles data-manager events for the fiber module. It sorts added nodes into the anatomy, ROI and
 * tract groups, and it wires property-triggered actions (save, cut, mirror and shuffle) onto fiber
 * and tract-group nodes. It recomputes fiber visibility and statistics when filters, selection
 * objects or data change. m_FiberNodes is shared by reference with the colour helpers, the
 * filtering and the saver. m_MovingNodes suppresses the add and remove handlers while the manager
 * reparents nodes itself. Visibility is computed by m_Filtering and pushed to the mappers only
 * when it changed; statistics are then recomputed and announced through DisplayStats.
 */
#include "OrvekFibersManager.h"

#include "OrvekFiber2DDisplay.h"
#include "OrvekFiberNodeSetup.h"
#include "OrvekFiberPredicates.h"
#include "OrvekFiberSaver.h"
#include "OrvekGroupNodes.h"
#include "OrvekStreamlinesCutter.h"

#include <mitkPropertyKeys.h>
#include <OrvekPropertyKeys.h>
#include <OrvekCallback.h>
#include <OrvekDataManager.h>
#include <OrvekView.h>

#include <mitkBoundingObject.h>
#include <mitkImage.h>
#include <mitkLogMacros.h>
#include <mitkNodePredicateProperty.h>
#include <mitkPlaneGeometryData.h>
#include <mitkProperties.h>
#include <mitkRenderingManager.h>
#include <mitkSurface.h>
#include <mitkVtkResliceInterpolationProperty.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      const char* const SaveKey = PropertyKeys::Save;
      const char* const CutKey = PropertyKeys::Cut;
      const char* const MirrorKey = PropertyKeys::MirrorFibers;
      const char* const ShuffleKey = PropertyKeys::ShuffleFibers;
      const char* const CutRegionKey = PropertyKeys::CutRegion;

      mitk::FilteredFiberBundle* BundleOf(const mitk::DataNode* node)
      {
        return node ? dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()) : nullptr;
      }

      std::string StringOf(const mitk::DataNode* node, const char* key)
      {
        std::string value;
        node->GetStringProperty(key, value);
        return value;
      }

      void SetNearestInterpolation(mitk::DataNode* node)
      {
        auto* interpolation = dynamic_cast<mitk::VtkResliceInterpolationProperty*>(node->GetProperty("reslice interpolation"));
        if (interpolation)
          interpolation->SetInterpolationToNearest();
        else
          node->SetProperty("reslice interpolation",
                            mitk::VtkResliceInterpolationProperty::New(mitk::VtkResliceInterpolationProperty::Nearest));
      }
    } // namespace

    FibersManager::FibersManager(DataManager& dataManager, Callback& callback, GroupNodes& groupNodes,
                                 std::function<void(mitk::DataNode*)> createROI)
      : m_DataManager(dataManager),
        m_Callback(callback),
        m_FibersColors(dataManager, callback, m_FiberNodes),
        m_SurfaceColors(dataManager, callback, m_FiberNodes),
        m_GroupNodes(groupNodes),
        m_Filtering(m_FiberNodes),
        m_FilteringUI(callback, dataManager, m_FibersColors, m_Filtering),
        m_GroupNodeManager(callback, dataManager, m_FibersColors, m_FilteringUI, groupNodes, std::move(createROI))
    {
      // The saver is given the fiber node map here, and the destructor hands it null again, so the
      // saver never holds the map beyond the manager's lifetime.
      Saver::Instance().AddNodes(&m_FiberNodes, false);
      // The direct connection makes the dataset update run inside the emit itself, before the
      // filtering UI goes on.
      connect(&m_FilteringUI, &FilteringUI::RequestUpdateDataset, &m_FilteringUI,
              [this](mitk::DataNode* dataset) { ComputeFibersVisibility(dataset, true); }, Qt::DirectConnection);
      connect(&m_FilteringUI, &FilteringUI::RequestGenerateStats, this, &FibersManager::UpdateAlltats);
    }

    FibersManager::~FibersManager() { Saver::Instance().AddNodes(nullptr, false); }

    // Sets the moving flag while a group is set up, so that nodes added or moved during setup are
    // not handled again. The flag is cleared even when setup throws. While a move is already in
    // progress, nothing is done and false is returned.
    bool FibersManager::UpdateGroupIfRequired(mitk::DataNode* node)
    {
      if (m_MovingNodes)
        return false;
      m_MovingNodes = true;
      bool category = false;
      try
      {
        category = m_GroupNodeManager.SetupGroupIfRequired(node);
      }
      catch (...)
      {
        m_MovingNodes = false;
        throw;
      }
      m_MovingNodes = false;
      return category;
    }

    void FibersManager::MoveUnder(mitk::DataNode* node, mitk::DataNode* parent)
    {
      // A reference to the node is held while it is reparented. The previous flag value is
      // restored afterwards, so a move nested inside another move keeps the flag set.
      mitk::DataNode::Pointer keep = node;
      const bool moving = m_MovingNodes;
      m_MovingNodes = true;
      try
      {
        m_DataManager.ChangeParent(node, parent);
      }
      catch (...)
      {
        m_MovingNodes = moving;
        throw;
      }
      m_MovingNodes = moving;
    }

    void FibersManager::GroupAdded(mitk::DataNode* node)
    {
      if (!m_MovingNodes)
        m_GroupNodeManager.InitializeGroupNode(node);
    }

    void FibersManager::CheckGroupsExist(mitk::DataNode* node)
    {
      // Plane geometry nodes skip the group check.
      if (node->GetData() && dynamic_cast<mitk::PlaneGeometryData*>(node->GetData()))
        return;
      // The first missing group triggers a single EnsureAllGroupsExist, which restores all of
      // them.
      for (mitk::DataNode* category : {m_GroupNodes.m_Anatomies.GetPointer(), m_GroupNodes.m_ROIs.GetPointer(),
                                       m_GroupNodes.m_Tracts.GetPointer()})
        if (!m_GroupNodeManager.IsGroupNodePresent(category))
        {
          MITK_INFO << "One of the groups is missing, adding them back.\n";
          m_GroupNodeManager.EnsureAllGroupsExist();
          return;
        }
    }

    // Each added node gets a UUID and a group check first, then goes to exactly one handler
    // according to its data type. Bounding objects are tested before surfaces and images.
    void FibersManager::NodeAdded(mitk::DataNode* node)
    {
      if (m_MovingNodes || !node)
        return;
      m_DataManager.GiveUUID(node);
      CheckGroupsExist(node);

      mitk::BaseData* data = node->GetData();
      if (dynamic_cast<mitk::BoundingObject*>(data))
        ROIAdded(node);
      else if (auto* surface = dynamic_cast<mitk::Surface*>(data))
        SurfaceAdded(node, surface);
      else if (auto* image = dynamic_cast<mitk::Image*>(data))
        ImageAdded(node, image);
      else if (auto* bundle = dynamic_cast<mitk::FilteredFiberBundle*>(data))
      {
        bool helper = false;
        node->GetBoolProperty(mitk::PropertyKeys::HelperObject, helper);
        // Helper fiber nodes are neither moved, tracked nor given a save action.
        if (!helper)
        {
          MITK_INFO << "FibersManager: Adding fibers node " << node->GetName() << "\n";
          MoveUnder(node, m_GroupNodes.m_Tracts);
          FibersAdded(node, bundle);
          AddSaveAction(node, false);
        }
      }
      else if (IsTractGroup(node))
      {
        AddSaveAction(node, true);
        // A tract group node gets the same save and cut triggers as a dataset; its save writes the
        // parent dataset together with the group.
        m_Callback.Add<const char*>(CutKey, "", node, [this](mitk::DataNode* target) { CutStreamlines(target); });
        m_FilteringUI.LoadingSceneCheck(node);
      }

      // Once the scene has finished loading, every added node causes a full refresh of visibility
      // and statistics.
      if (m_FilteringUI.FinishedLoading())
        UpdateAllFibers();
    }

    void FibersManager::ImageAdded(mitk::DataNode* node, mitk::Image* image)
    {
      bool binary = false;
      node->GetBoolProperty(mitk::PropertyKeys::Binary, binary);
      if (binary || IsLabelsImage(image))
      {
        // Binary images are flagged as segmentation masks, which keeps them out of the anatomy
        // predicate. Both binary images and labels images are resliced with nearest-neighbour
        // interpolation.
        if (binary)
        {
          node->SetBoolProperty("segmentation", true);
          node->SetBoolProperty("org.mitk.views.segmentation.ismask", true);
        }
        MITK_INFO << "Binary or labels image loaded; setting interpolation to NN.\n";
        SetNearestInterpolation(node);
      }
      // 3D binary masks and label set images go to the ROI group; every other image, including a
      // labels image that is neither binary nor a label set image, is moved under anatomies.
      if (GetROIPredicate()->CheckNode(node))
        ROIAdded(node);
      else
      {
        MoveUnder(node, m_GroupNodes.m_Anatomies);
      }
    }

    void FibersManager::ROIAdded(mitk::DataNode* node)
    {
      // The node is moved only when it is not already under the ROI group.
      if (m_DataManager.GetParent(node) != m_GroupNodes.m_ROIs.GetPointer())
      {
        MoveUnder(node, m_GroupNodes.m_ROIs);
      }
      m_FilteringUI.SetROIProperties(node);
      node->SetIntProperty(mitk::PropertyKeys::Layer, 899);
      node->SetBoolProperty("fixedLayer", true);
    }

    void FibersManager::SurfaceAdded(mitk::DataNode* node, mitk::Surface* surface)
    {
      m_SurfaceColors.SetSurfaceActions(node);
      // The line width is set separately for each 2D renderer.
      for (mitk::BaseRenderer* renderer : View::Get2DRenderers())
        if (renderer)
          node->SetFloatProperty(mitk::PropertyKeys::LineWidth, 7.0f, renderer);

      mitk::DataNode* parent = m_DataManager.GetParent(node);
      bool fromMask = false;
      // A surface whose parent is a binary node other than the ROI group is treated as derived
      // from that mask and receives the mask's UUID. When the filtering UI reports that the
      // surface was taken up by an update, this node's data is cleared and the node is removed.
      if (parent && parent != m_GroupNodes.m_ROIs.GetPointer())
        parent->GetBoolProperty(mitk::PropertyKeys::Binary, fromMask);
      if (fromMask)
      {
        m_DataManager.CopyUUID(parent, node, Orvek::PropertyKeys::MaskUUID);
        if (m_FilteringUI.SurfaceNodeUpdated(node, surface))
        {
          node->SetData(nullptr);
          m_DataManager.RemoveNode(node);
          return;
        }
      }
      ROIAdded(node);
    }

    void FibersManager::FibersAdded(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle)
    {
      // operator[] creates the map entry for a new node. The node is registered with the filtering
      // before its visibility is first computed, and the first statistics use that visibility.
      SetupNodeDataAndMappers(node, bundle, m_FiberNodes[node]);
      m_FibersColors.SetFibersActions(node);
      AddFiberActions(node, bundle);
      m_Filtering.AddDataset(node, bundle);

      const mitk::TimeGeometry* timeGeometry = bundle->GetTimeGeometry();
      mitk::RenderingManager::GetInstance()->InitializeViews(
        timeGeometry ? timeGeometry->GetGeometryForTimeStep(0).GetPointer() : nullptr);
      RequestRender();

      ComputeFibersVisibility(node, true);
      bundle->CalculateStatsUsingVisibility();
      emit DisplayStats();

      // Only the third callback does work; it requests a render.
      m_Callback.AddVisibilityCallback(
        node, [] {}, [] {}, [this] { RequestRender(); }, m_DataManager);
      m_FilteringUI.AddActionsToDataset(node);
    }

    void FibersManager::AddFiberActions(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle)
    {
      mitk::FilteredFiberBundle::Pointer kept = bundle;
      // Mirror trigger: -1 is idle and 0 to 2 select the axis; any other value only logs a
      // warning. The trigger always returns to -1.
      m_Callback.Add<int>(MirrorKey, -1, node, [this, kept](mitk::DataNode* fibers) {
        int axis = -1;
        fibers->GetIntProperty(MirrorKey, axis);
        if (axis == -1)
          return;
        if (axis >= 0 && axis <= 2)
          MirrorFibers(fibers, kept, static_cast<unsigned int>(axis));
        else
          MITK_WARN << "No axis " << axis << " to mirror " << fibers->GetName() << " along.";
        fibers->SetIntProperty(MirrorKey, -1);
      });
      // Shuffle trigger: only true acts, and the trigger is reset to false afterwards.
      m_Callback.Add<bool>(ShuffleKey, false, node, [this, kept](mitk::DataNode* fibers) {
        bool shuffle = false;
        fibers->GetBoolProperty(ShuffleKey, shuffle);
        if (!shuffle)
          return;
        ShuffleFibers(fibers, kept);
        fibers->SetBoolProperty(ShuffleKey, false);
      });
      m_Callback.Add<const char*>(CutKey, "", node, [this](mitk::DataNode* target) { CutStreamlines(target); });
    }

    void FibersManager::AddSaveAction(mitk::DataNode* node, bool tractGroup)
    {
      // Any non-empty string requests a save, and dm selects the storage target. The trigger is
      // cleared before saving, so that the same request can be made again and the reset does not
      // save twice.
      m_Callback.Add<const char*>(SaveKey, "", node, [this, tractGroup](mitk::DataNode* target) {
        const std::string request = StringOf(target, SaveKey);
        if (request.empty())
          return;
        target->SetStringProperty(SaveKey, "");
        const bool toStorage = request == "dm";
        if (tractGroup)
          Saver::Instance().Save(m_DataManager.GetParent(target), target, toStorage, m_DataManager);
        else
          Saver::Instance().Save(target, toStorage, m_DataManager);
      });
    }

    // Nodes that are not tracked are ignored. Otherwise the colour handlers and the filtering
    // release the node before it leaves the map.
    void FibersManager::RemoveFibersNode(mitk::DataNode* node)
    {
      if (!m_FiberNodes.contains(node))
        return;
      m_FibersColors.FiberDeleted(node);
      m_Filtering.DeleteDataset(node);
      m_FiberNodes.remove(node);
    }

    // A removed fiber node is untracked and its children are removed. A removed image takes its
    // image children with it; they are held in smart pointers so each stays valid while the others
    // are removed. The datasets reported by the filtering UI are then recomputed, unless a tract
    // group is being updated.
    void FibersManager::NodeRemoved(mitk::DataNode* node)
    {
      if (m_MovingNodes || !node)
        return;
      mitk::DataNode::Pointer keep = node;
      if (dynamic_cast<mitk::FiberBundle*>(node->GetData()))
      {
        RemoveFibersNode(node);
        m_DataManager.RemoveAllChildren(node);
      }
      else if (dynamic_cast<mitk::Image*>(node->GetData()))
      {
        const std::vector<mitk::DataNode*> children = m_DataManager.GetNodesInTree(node, true, false);
        const std::vector<mitk::DataNode::Pointer> kept(children.begin(), children.end());
        for (const mitk::DataNode::Pointer& child : kept)
          if (dynamic_cast<mitk::Image*>(child->GetData()))
            m_DataManager.RemoveNode(child);
      }
      const std::set<mitk::DataNode*> changed = m_FilteringUI.FilteringNodeRemoved(node);
      m_DataManager.RemoveNode(node);
      if (m_FilteringUI.m_UpdatingTractGroup)
        return;
      for (mitk::DataNode* dataset : changed)
        ComputeFibersVisibility(dataset, true);
    }

    // The new anatomy is passed on to the colours, the data manager and the filtering, which gets
    // the image itself.
    void FibersManager::SetAnat(mitk::DataNode* anatomy, mitk::Image* image)
    {
      m_Anat = anatomy;
      m_FibersColors.SetAnat(anatomy);
      m_SurfaceColors.SetAnat(anatomy);
      m_DataManager.SetAnat(anatomy);
      m_Filtering.SetAnat(image);
    }

    // Visibility is not recomputed while a tract group is being updated; the mappers are updated
    // only when filtering reports a change.
    void FibersManager::ComputeFibersVisibility(const mitk::DataNode* node, bool updateVisible)
    {
      if (m_FilteringUI.m_UpdatingTractGroup)
        return;
      if (m_Filtering.FilterDataset(node, BundleOf(node), updateVisible))
        UpdateMappers(node);
    }

    void FibersManager::UpdateMappers(const mitk::DataNode* node)
    {
      UpdateMapperIndices(m_FiberNodes[node]);
      // The mappers take the new list at the next frame; nothing else asks the windows for one.
      RequestRender();
    }

    // Visibility is computed for all datasets first, and only then are statistics computed,
    // because the statistics use visibility. Statistics are recomputed even while a tract group is
    // being updated.
    void FibersManager::UpdateAllFibers()
    {
      if (!m_FiberNodes.isEmpty() && !m_FilteringUI.m_UpdatingTractGroup)
        for (auto it = m_FiberNodes.begin(); it != m_FiberNodes.end(); ++it)
          ComputeFibersVisibility(it.key(), true);
      for (auto it = m_FiberNodes.begin(); it != m_FiberNodes.end(); ++it)
        if (mitk::FilteredFiberBundle* bundle = BundleOf(it.key()))
          bundle->CalculateStatsUsingVisibility();
      emit DisplayStats();
      RequestRender();
    }

    void FibersManager::UpdateAlltats()
    {
      for (auto it = m_FiberNodes.begin(); it != m_FiberNodes.end(); ++it)
        if (mitk::FilteredFiberBundle* bundle = BundleOf(it.key()))
          bundle->CalculateStatsUsingVisibility();
      emit DisplayStats();
    }

    // A move with precise false recomputes the visibility of linked datasets without recomputing
    // statistics. A precise move also recomputes each linked dataset's statistics and announces
    // them. Nothing happens when the results of the object are unchanged.
    void FibersManager::SelectionObjectMoved(mitk::BoundingObject* object, bool precise)
    {
      if (!m_Filtering.UpdateResults(object, precise))
        return;
      for (const mitk::DataNode* dataset : m_Filtering.LinkedDatasets(object))
      {
        ComputeFibersVisibility(dataset, precise);
        if (precise)
          if (mitk::FilteredFiberBundle* bundle = BundleOf(dataset))
            bundle->CalculateStatsUsingVisibility();
      }
      if (precise)
        emit DisplayStats();
    }

    void FibersManager::SelectionObjectReleased(mitk::BoundingObject* object)
    {
      if (!object)
        return;
      // The release runs the precise pass and then announces the statistics once more.
      SelectionObjectMoved(object, true);
      emit DisplayStats();
    }

    void FibersManager::MirrorFibers(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle, unsigned int axis)
    {
      // Mirroring needs the geometry of the reference anatomy, so nothing happens while no anatomy
      // or anatomy data is set.
      if (!m_Anat || !m_Anat->GetData())
      {
        MITK_WARN << "Mirroring " << node->GetName() << " needs a reference anatomy; none is set.";
        return;
      }
      // Pending filtering work is waited for before the points change.
      m_Filtering.WaitForAllFutures();
      const mitk::TimeGeometry* timeGeometry = m_Anat->GetData()->GetTimeGeometry();
      const mitk::BaseGeometry* geometry = timeGeometry ? timeGeometry->GetGeometryForTimeStep(0).GetPointer() : nullptr;
      bundle->MirrorFibers(geometry, axis);
      bundle->GetFiberPolyData()->GetPoints()->Modified();
      if (bundle->m_Coloring == mitk::FilteredFiberBundle::ANATOMY)
        bundle->UpdateColorCoding(m_Anat);
      // The octree and the region results were built on the old points.
      m_Filtering.UpdateDataset(node, bundle);
      ComputeFibersVisibility(node, true);
      emit DisplayStats();
      // The points moved, whether or not the visible fibers changed.
      RequestRender();
    }

    void FibersManager::ShuffleFibers(mitk::DataNode* node, mitk::FilteredFiberBundle* bundle)
    {
      // Pending filtering work is waited for before the fiber order changes.
      m_Filtering.WaitForAllFutures();
      bundle->Shuffle();
      // Fiber ids changed: subset, octree and region results are rebuilt for the new order.
      m_Filtering.UpdateDataset(node, bundle);
      if (!m_FilteringUI.m_UpdatingTractGroup)
      {
        // The same ids may be shown, but their segments now lie elsewhere.
        if (!m_Filtering.FilterDataset(node, bundle, true))
          m_Filtering.ForceFilterDataset(node, bundle);
        UpdateMappers(node);
      }
      bundle->CalculateStatsUsingVisibility();
      emit DisplayStats();
      RequestRender();
    }

    void FibersManager::CutStreamlines(mitk::DataNode* target)
    {
      // The region is the first node whose CutRegion property is true, and it must hold a bounding
      // object. The value Outside keeps the outside; any other value keeps the inside. The trigger
      // is cleared afterwards in every case.
      auto flagged = mitk::NodePredicateProperty::New(CutRegionKey, mitk::BoolProperty::New(true));
      const std::vector<mitk::DataNode*> regions = m_DataManager.GetAll(flagged.GetPointer());
      const bool outside = StringOf(target, CutKey) == "Outside";
      if (regions.empty() || !dynamic_cast<mitk::BoundingObject*>(regions.front()->GetData()))
        MITK_WARN << "No selection object is flagged for the cut of " << target->GetName() << "; nothing is cut.";
      else
        CutStreamlines(regions.front(), target, outside);
      target->SetStringProperty(CutKey, "");
    }

    void FibersManager::CutStreamlines(const mitk::DataNode* region, const mitk::DataNode* target, bool outside)
    {
      const bool tractGroup = IsTractGroup(target);
      // For a tract group, the dataset is its parent node. The ids are sized to the bundle's fiber
      // count and then filled by JoinAndExclude; for a dataset, they come from FibersToCut for the
      // box.
      mitk::DataNode* dataset = tractGroup ? m_DataManager.GetParent(target) : const_cast<mitk::DataNode*>(target);
      mitk::FilteredFiberBundle* bundle = BundleOf(dataset);
      const auto* box = dynamic_cast<const mitk::BoundingObject*>(region->GetData());
      if (!bundle || !box)
      {
        MITK_WARN << "The cut needs a fiber dataset and a selection object.";
        return;
      }

      FiberIdSet ids;
      if (tractGroup)
      {
        ids.Reset(bundle->GetNumFibers());
        m_Filtering.JoinAndExclude(dataset, target, ids);
      }
      else
        ids = m_Filtering.FibersToCut(dataset, box);

      StreamlinesCutter cutter(bundle, box, outside);
      mitk::FilteredFiberBundle::Pointer cut = cutter.GenerateCuttedStreamlines(ids, tractGroup);
      auto node = mitk::DataNode::New();
      // The result is added as a new top-level node named after the dataset with " cut" appended.
      // Unless custom colours were carried over, it takes over the dataset's coloring.
      node->SetName(dataset->GetName() + " cut");
      node->SetData(cut);
      m_DataManager.AddNode(node, nullptr);
      if (!cutter.m_CustomColors)
        m_FibersColors.SetColorsAfterCut(dataset, bundle, node);
    }

    std::vector<const mitk::DataNode*> FibersManager::FibersNodesToTransform(
      const std::vector<const mitk::DataNode*>& nodes) const
    {
      return GetFiberNodesToTransform(nodes, m_FiberNodes);
    }

    void FibersManager::RequestRender() const { mitk::RenderingManager::GetInstance()->RequestUpdateAll(); }

    std::vector<const mitk::DataNode*> GetFiberNodesToTransform(const std::vector<const mitk::DataNode*>& nodes,
                                                                const FiberNodeMap& fiberNodes)
    {
      // An empty list stands for all tracked fiber nodes.
      if (!nodes.empty())
        return nodes;
      return std::vector<const mitk::DataNode*>(fiberNodes.keyBegin(), fiberNodes.keyEnd());
    }
  } // namespace Fiber
} // namespace Orvek
