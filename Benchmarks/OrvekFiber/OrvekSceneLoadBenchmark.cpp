// Opening a scene of many nodes with the fibers manager listening, as the analysis view feeds it:
// the file services read every node's data, the storage takes the nodes, the engine files each
// one under its category and rebuilds the tract groups once the scene is complete. The argument
// is the number of nodes; the time per node should not grow with it.
#include "OrvekFiberPredicates.h"
#include "OrvekFibersManager.h"
#include "OrvekGroupNodes.h"

#include <OrvekCallback.h>
#include <OrvekDataManager.h>
#include <OrvekDataNodeGroup.h>

#include <DataStorageSingleton.h>
#include <OrvekPropertyKeys.h>

#include <mitkCuboid.h>
#include <mitkDataStorage.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkImage.h>
#include <mitkRuntimeModuleLoader.h>
#include <mitkSceneIO.h>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <map>
#include <memory>
#include <string>

namespace
{
  using Delegate = mitk::MessageDelegate1<class SceneEngine, const mitk::DataNode*>;

  // A storage whose node events reach a fibers manager the way the analysis view routes them.
  class SceneEngine
  {
  public:
    SceneEngine()
      : m_Manager(m_DataManager, m_Callback, m_Groups, [](mitk::DataNode*) {})
    {
      m_Storage->AddNodeEvent.AddListener(Delegate(this, &SceneEngine::Added));
      m_Storage->RemoveNodeEvent.AddListener(Delegate(this, &SceneEngine::Removed));
    }
    ~SceneEngine()
    {
      m_Storage->AddNodeEvent.RemoveListener(Delegate(this, &SceneEngine::Added));
      m_Storage->RemoveNodeEvent.RemoveListener(Delegate(this, &SceneEngine::Removed));
    }

    mitk::DataStorage::Pointer m_Storage = mitk::DataStorage::New();
    Orvek::DataManager m_DataManager{m_Storage};
    Orvek::Callback m_Callback;
    Orvek::Fiber::GroupNodes m_Groups{m_Callback, m_DataManager};
    Orvek::Fiber::FibersManager m_Manager;

  private:
    void Added(const mitk::DataNode* added)
    {
      auto* node = const_cast<mitk::DataNode*>(added);
      if (m_Manager.UpdateGroupIfRequired(node))
        m_Manager.GroupAdded(node);
      else
        m_Manager.NodeAdded(node);
    }
    void Removed(const mitk::DataNode* removed)
    {
      if (m_DataManager.IsBeingMoved(removed))
        return;
      m_Manager.NodeRemoved(const_cast<mitk::DataNode*>(removed));
      m_Callback.Remove(removed, "");
    }
  };

  mitk::FilteredFiberBundle::Pointer SmallBundle(double y)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (int fiber = 0; fiber < 20; ++fiber)
    {
      lines->InsertNextCell(10);
      for (int i = 0; i < 10; ++i)
        lines->InsertCellPoint(points->InsertNextPoint(4.0 * i, y + 0.5 * fiber, 0));
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return mitk::FilteredFiberBundle::New(polyData);
  }

  mitk::DataNode::Pointer Node(mitk::BaseData* data, const std::string& name)
  {
    auto node = mitk::DataNode::New();
    node->SetData(data);
    node->SetName(name);
    node->SetBoolProperty("visible", true);
    return node;
  }

  // The anatomy a tractogram scene holds: it gives the bundles' TrackVis headers.
  mitk::DataNode::Pointer Anatomy()
  {
    auto image = mitk::Image::New();
    const unsigned int dims[3] = {8, 8, 8};
    image->Initialize(mitk::MakeScalarPixelType<short>(), 3, dims);
    auto node = Node(image, "anatomy");
    node->SetBoolProperty(Orvek::PropertyKeys::Anat, true);
    return node;
  }

  // A scene file of about `nodes` nodes: the three categories, an anatomy, one bundle per 100
  // nodes, a third of the rest selection cuboids, the others tract groups of three active regions
  // each.
  std::string SceneFile(int nodes, const QTemporaryDir& folder)
  {
    SceneEngine source;
    mitk::DataStorage* storage = source.m_Storage;
    auto& groups = source.m_Groups;
    for (const auto& category : {groups.m_Tracts, groups.m_ROIs, groups.m_Anatomies})
      storage->Add(category);
    storage->Add(Anatomy(), groups.m_Anatomies);
    DataStorageSingleton::dataStorage = storage;
    const int bundles = std::max(1, nodes / 100);
    const int regions = std::max(3, (nodes - bundles) / 3);
    const int tractGroups = std::max(1, (nodes - bundles - regions) / 4);

    std::vector<mitk::DataNode::Pointer> datasets, rois;
    for (int b = 0; b < bundles; ++b)
    {
      datasets.push_back(Node(SmallBundle(12.0 * b), "bundle " + std::to_string(b)));
      storage->Add(datasets.back(), groups.m_Tracts);
    }
    for (int r = 0; r < regions; ++r)
    {
      auto cuboid = mitk::Cuboid::New();
      mitk::Point3D origin;
      origin[0] = r % 40;
      origin[1] = (r / 40) % 100;
      origin[2] = 0;
      cuboid->GetGeometry(0)->SetOrigin(origin);
      rois.push_back(Node(cuboid, "region " + std::to_string(r)));
      storage->Add(rois.back(), groups.m_ROIs);
    }
    for (int g = 0; g < tractGroups; ++g)
    {
      auto group = Node(Orvek::Common::DataNodeGroup::New(), "group " + std::to_string(g));
      group->SetStringProperty("group_name", "TractGroup");
      group->SetUIntProperty("NbActiveROIs", 3);
      storage->Add(group, datasets[g % bundles]);
      for (int a = 0; a < 3; ++a)
      {
        const mitk::DataNode* region = rois[(3 * g + a) % rois.size()];
        std::string uuid;
        region->GetStringProperty("UUID", uuid);
        auto active = Node(Orvek::Common::DataNodeGroup::New(), region->GetName());
        active->SetStringProperty("group_name", "ActiveROI");
        active->SetStringProperty("ROI_UUID", uuid.c_str());
        storage->Add(active, group);
      }
    }
    const std::string path = folder.filePath(QString("scene-%1.mitk").arg(nodes)).toStdString();
    auto scene = mitk::SceneIO::New();
    // Display properties without a serializer are left out; every node's data must be stored.
    scene->SaveScene(storage->GetAll(), storage, path);
    const bool saved = scene->GetFailedNodes()->empty();
    DataStorageSingleton::dataStorage = nullptr;
    if (!saved)
    {
      std::string failed;
      for (const auto& node : *scene->GetFailedNodes())
        failed += " \"" + node->GetName() + "\"";
      throw std::runtime_error("cannot save the benchmark scene " + path + "; nodes not stored:" + failed);
    }
    return path;
  }

  void BM_LoadSceneWithTheEngine(benchmark::State& state)
  {
    const int nodes = static_cast<int>(state.range(0));
    mitk::RuntimeModuleLoader::SetModuleNames({"TractIO", "OrvekIO"});
    QTemporaryDir folder;
    const std::string path = SceneFile(nodes, folder);
    std::size_t loaded = 0, groups = 0;
    for (auto _ : state)
    {
      state.PauseTiming();
      auto engine = std::make_unique<SceneEngine>();
      // Reading a scene's TrackVis files needs the published storage, as in the application.
      DataStorageSingleton::dataStorage = engine->m_Storage;
      state.ResumeTiming();
      mitk::SceneIO::New()->LoadScene(path, engine->m_Storage, false);
      state.PauseTiming();
      loaded = engine->m_Storage->GetAll()->Size();
      groups = engine->m_DataManager.GetAll(Orvek::Fiber::GetTractGroupPredicate().GetPointer()).size();
      engine->m_Manager.m_Filtering.WaitForAllFutures();
      DataStorageSingleton::dataStorage = nullptr;
      engine.reset();
      state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(loaded);
    state.counters["tract_groups"] = static_cast<double>(groups);
    state.counters["us_per_node"] = benchmark::Counter(static_cast<double>(loaded) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
  }
}

BENCHMARK(BM_LoadSceneWithTheEngine)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
