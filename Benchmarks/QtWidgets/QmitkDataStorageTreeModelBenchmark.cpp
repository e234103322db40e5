// Cost the data manager's tree model adds to storage changes: a visibility toggle and a node
// added and removed again, among storages of growing size (half the nodes derived from the
// other half).
#include <QmitkDataStorageTreeModel.h>

#include <mitkDataStorage.h>
#include <mitkSurface.h>
#include <mitkTestingData.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
  std::vector<mitk::DataNode::Pointer> Fill(mitk::DataStorage* storage, int count)
  {
    std::vector<mitk::DataNode::Pointer> nodes;
    for (int i = 0; i < count; ++i)
    {
      auto node = mitk::test::MakeNode(mitk::Surface::New(), "node");
      storage->Add(node, i % 2 == 1 ? nodes.back().GetPointer() : nullptr);
      nodes.push_back(node);
    }
    return nodes;
  }
}

static void BM_TreeModelVisibilityToggle(benchmark::State& state)
{
  auto storage = mitk::DataStorage::New();
  const auto nodes = Fill(storage, static_cast<int>(state.range(0)));
  QmitkDataStorageTreeModel model(storage);
  mitk::DataNode* node = nodes[nodes.size() / 2];
  bool visible = true;
  for (auto _ : state)
  {
    visible = !visible;
    node->SetVisibility(visible);
  }
}
BENCHMARK(BM_TreeModelVisibilityToggle)->Arg(2)->Arg(100)->Arg(1000)->Arg(10000);

static void BM_TreeModelAddAndRemoveNode(benchmark::State& state)
{
  auto storage = mitk::DataStorage::New();
  const auto nodes = Fill(storage, static_cast<int>(state.range(0)));
  QmitkDataStorageTreeModel model(storage);
  auto extra = mitk::test::MakeNode(mitk::Surface::New(), "extra");
  for (auto _ : state)
  {
    storage->Add(extra, nodes.back());
    storage->Remove(extra);
  }
}
BENCHMARK(BM_TreeModelAddAndRemoveNode)->Arg(2)->Arg(100)->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
