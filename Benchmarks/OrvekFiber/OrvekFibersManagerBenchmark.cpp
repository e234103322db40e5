// The fibers manager's paths over a large tractogram: a drag step of a selection object used
// by a tract group, and a shuffle (which rebuilds the dataset's subset, octree and results).
#include "OrvekFiberBenchmarkScene.h"
#include "OrvekFibersManager.h"
#include "OrvekGroupNodes.h"
#include "SyntheticTractogram.h"

#include <OrvekCallback.h>
#include <OrvekDataManager.h>

#include <mitkCuboid.h>
#include <mitkDataStorage.h>

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Orvek::Fiber;

namespace
{
  // One managed dataset with one tract group holding one cuboid of the given size (mm).
  struct ManagerScene
  {
    ManagerScene(long long numFibers, double size)
      : storage(mitk::DataStorage::New()), dataManager(storage), groups(callback, dataManager),
        manager(dataManager, callback, groups, [](mitk::DataNode*) {}), dataset(mitk::DataNode::New()),
        group(mitk::DataNode::New()), cuboid(mitk::Cuboid::New())
    {
      bundle = OrvekFiberBench::MakeBundle(numFibers);
      // Set before NodeAdded, so the dataset is filtered with this length range from its first
      // pass.
      manager.m_Filtering.SetLengths(0, 1e9f);
      dataset->SetData(bundle);
      dataset->SetName("bundle");
      storage->Add(dataset);
      manager.NodeAdded(dataset);
      // Waits for the work NodeAdded queued, so the tract group below is set up on a finished
      // dataset.
      manager.m_Filtering.WaitForAllFutures();

      mitk::Vector3D half;
      // The spacing holds half the edge, so a 10 mm cuboid gets 5 on each axis.
      half.Fill(size / 2);
      cuboid->GetGeometry(0)->SetSpacing(half);
      MoveTo(0);
      TractGroup& lines = manager.m_Filtering.GetTractGroup(dataset, group);
      lines.m_Lines[cuboid].m_Active = true;
      // Marking the group changed makes UpdateTractGroup take in the newly active cuboid;
      // UpdateAllFibers then brings what is drawn up to date.
      lines.m_Changed = true;
      manager.m_Filtering.UpdateTractGroup(dataset, lines);
      manager.UpdateAllFibers();
    }

    // Step k of 200 along the bundle's diagonal: k = 0 puts the cuboid at 30 % of the bounds, k =
    // 199 at 70 %.
    void MoveTo(int k) { OrvekFiberBench::MoveAlongDiagonal(bundle, cuboid, k); }

    // Declared in construction order: the data manager needs the storage, the groups need the
    // callback and the data manager, and the manager needs all three.
    mitk::DataStorage::Pointer storage;
    Orvek::DataManager dataManager;
    Orvek::Callback callback;
    GroupNodes groups;
    FibersManager manager;
    mitk::FilteredFiberBundle::Pointer bundle;
    mitk::DataNode::Pointer dataset, group;
    mitk::Cuboid::Pointer cuboid;
  };

  void Report(benchmark::State& state, std::vector<double>& ms)
  {
    std::sort(ms.begin(), ms.end());
    // Sorts the samples in place; with 200 steps the median is element 100.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
  }

  void BM_ManagerDragCuboid10mm(benchmark::State& state)
  {
    ManagerScene scene(state.range(0), 10);
    std::vector<double> ms;
    ms.reserve(200);
    for (auto _ : state)
      for (int k = 0; k < 200; ++k)
      {
        scene.MoveTo(k);
        const auto t0 = std::chrono::steady_clock::now();
        // Only the manager's fast drag pass is timed; moving the cuboid stays outside the
        // measurement.
        scene.manager.SelectionObjectMoved(scene.cuboid, false);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
    Report(state, ms);
  }

  void BM_ShuffleFibers(benchmark::State& state)
  {
    ManagerScene scene(state.range(0), 40);
    std::vector<double> ms;
    for (auto _ : state)
    {
      const auto t0 = std::chrono::steady_clock::now();
      // The time covers whatever the property change sets off before SetBoolProperty returns.
      scene.dataset->SetBoolProperty("ShuffleFibers", true);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    Report(state, ms);
    state.counters["visible_fibers"] = scene.bundle->m_VisibleFibers.size();
  }
} // namespace

// One iteration means a single pass of 200 drag steps for each fiber count.
BENCHMARK(BM_ManagerDragCuboid10mm)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShuffleFibers)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
