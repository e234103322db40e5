#pragma once
// A stand-in of the fibers manager's node events around one tract-group actions object; modal
// windows are answered with the shared scripts (QmitkTestingGTest.h).

#include "OrvekFiberTestBundles.h"
#include "OrvekFibersColors.h"
#include "OrvekFilteringUI.h"
#include "OrvekFiberPredicates.h"

#include <OrvekCallback.h>
#include <OrvekDataManager.h>

#include <mitkDataStorage.h>
#include <mitkMessage.h>

#include <QmitkTestingGTest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace OrvekFiberTest
{
  inline std::set<long long> Visible(const mitk::FilteredFiberBundle* bundle)
  {
    return std::set<long long>(bundle->m_VisibleFibers.begin(), bundle->m_VisibleFibers.end());
  }

  inline bool BoolOf(const mitk::DataNode* node, const char* key)
  {
    bool value = false;
    node->GetBoolProperty(key, value);
    return value;
  }

  inline std::string StringOf(const mitk::DataNode* node, const char* key)
  {
    std::string value;
    node->GetStringProperty(key, value);
    return value;
  }

  // A storage, a callback table, the filtering engine, the colouring and tract-group actions,
  // wired the way the fibers manager wires them: node additions run the scene check, removals
  // the clean-up, and update requests re-filter the dataset.
  class Scene
  {
  public:
    Scene()
      : dataManager(storage), filtering(fiberNodes), colors(dataManager, callback, fiberNodes),
        ui(callback, dataManager, colors, filtering)
    {
      filtering.SetLengths(0, 1e9f);
      filtering.SetSkipParameters(1.0f, 0xFFFFFFFFu, true);
      storage->AddNodeEvent.AddListener(Delegate(&Scene::NodeAdded));
      storage->RemoveNodeEvent.AddListener(Delegate(&Scene::NodeRemoved));
      QObject::connect(&ui, &Orvek::Fiber::FilteringUI::RequestUpdateDataset, [this](mitk::DataNode* dataset) {
        updates.push_back(dataset);
        Refilter(dataset);
      });
      QObject::connect(&ui, &Orvek::Fiber::FilteringUI::RequestGenerateStats, [this] { ++statsRequests; });
    }

    ~Scene()
    {
      storage->AddNodeEvent.RemoveListener(Delegate(&Scene::NodeAdded));
      storage->RemoveNodeEvent.RemoveListener(Delegate(&Scene::NodeRemoved));
    }

    // A fiber node under no parent, handed to the engine as the fibers manager does.
    mitk::DataNode* AddDataset(const std::vector<Polyline>& fibers, const char* name = "fibers",
                               mitk::DataNode* parent = nullptr)
    {
      auto bundle = MakeBundle(fibers);
      auto node = MakeNode(bundle, name);
      node->SetBoolProperty("visible", true);
      storage->Add(node, parent);
      EquipDataset(node);
      return node;
    }

    void EquipDataset(mitk::DataNode* node)
    {
      filtering.AddDataset(node, BundleOf(node));
      Refilter(node);
      ui.AddActionsToDataset(node);
    }

    mitk::DataNode* AddRegion(mitk::BaseData* data, const char* name, mitk::DataNode* parent = nullptr)
    {
      auto node = MakeNode(data, name);
      storage->Add(node, parent);
      ui.SetROIProperties(node);
      return node;
    }

    static mitk::FilteredFiberBundle* BundleOf(const mitk::DataNode* node)
    {
      return dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData());
    }

    void Refilter(const mitk::DataNode* dataset)
    {
      if (ui.m_UpdatingTractGroup || !filtering.GetDatasets().count(dataset))
        return;
      filtering.FilterDataset(dataset, BundleOf(dataset), true);
    }

    // Sets a trigger as the analysis view's actions do.
    static void Trigger(mitk::DataNode* node, const char* key) { node->SetBoolProperty(key, true); }

    std::vector<mitk::DataNode*> Children(const mitk::DataNode* node) const
    {
      return dataManager.GetNodesInTree(node, true, false);
    }

    std::vector<mitk::DataNode*> TractGroups() const
    {
      return dataManager.GetAll(Orvek::Fiber::GetTractGroupPredicate().GetPointer());
    }

    mitk::DataStorage::Pointer storage = mitk::DataStorage::New();
    Orvek::DataManager dataManager;
    Orvek::Callback callback;
    Orvek::Fiber::FiberNodeMap fiberNodes;
    Orvek::Fiber::Filtering filtering;
    Orvek::Fiber::FibersColors colors;
    Orvek::Fiber::FilteringUI ui;
    std::vector<mitk::DataNode*> updates;
    int statsRequests = 0;
    int rebuilds = 0;

  private:
    mitk::MessageDelegate1<Scene, const mitk::DataNode*> Delegate(void (Scene::*method)(const mitk::DataNode*))
    {
      return mitk::MessageDelegate1<Scene, const mitk::DataNode*>(this, method);
    }

    void NodeAdded(const mitk::DataNode* node)
    {
      auto* changed = const_cast<mitk::DataNode*>(node);
      dataManager.GiveUUID(changed);
      if (Orvek::Fiber::IsTractGroup(node))
        ui.LoadingSceneCheck(node);
      if (ui.FinishedLoading())
      {
        ++rebuilds;
        for (const auto& [dataset, info] : filtering.GetDatasets())
          Refilter(dataset);
      }
    }

    // As the fibers manager: a fiber node leaves the engine and takes its subtree along; the
    // returned datasets are re-filtered (an unknown one throws, as in the engine).
    void NodeRemoved(const mitk::DataNode* node)
    {
      const mitk::DataNode::ConstPointer keep = node;
      if (BundleOf(node))
      {
        filtering.DeleteDataset(node);
        dataManager.RemoveAllChildren(node);
      }
      const auto datasets = ui.FilteringNodeRemoved(node);
      if (ui.m_UpdatingTractGroup)
        return;
      for (mitk::DataNode* dataset : datasets)
        filtering.FilterDataset(dataset, BundleOf(dataset), true);
    }
  };
} // namespace OrvekFiberTest
