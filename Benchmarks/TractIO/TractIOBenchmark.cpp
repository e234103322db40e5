// Opening and saving tractograms through the framework and the fiber file module, against the
// format code alone. Files go to $AXONEL_BENCH_DIR (default: the system temporary folder).

#include "SyntheticTractogram.h"

#include <DataStorageSingleton.h>
#include <TrackVisFiberReader.h>
#include <mitkFilteredFiberBundle.h>

#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkIOUtil.h>
#include <mitkImage.h>
#include <mitkLog.h>
#include <mitkPixelType.h>
#include <mitkRuntimeModuleLoader.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
  // Creates the benchmark directory on each call, so writes never fail for a missing folder.
  std::string Path(const std::string& name)
  {
    const char* env = std::getenv("AXONEL_BENCH_DIR");
    const auto dir =
      std::filesystem::path(env ? env : std::filesystem::temp_directory_path().string()) / "axonel-tractio-bench";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }

  // The module loaded, logging off, and a reference anatomy published for TrackVis.
  void Prepare()
  {
    // Runs once: it loads the TractIO file module so IOUtil can find the fiber readers and
    // writers, then builds the reference anatomy.
    static mitk::DataStorage::Pointer storage = [] {
      mitk::SetConsoleLogEnabled(false);
      mitk::RuntimeModuleLoader::SetModuleNames({"TractIO"});
      mitk::RuntimeModuleLoader::LoadFileServiceModules();
      auto s = mitk::DataStorage::New();
      auto image = mitk::Image::New();
      // These dimensions repeat SyntheticTractogram::GridSize, so the anatomy covers the generated
      // fibers.
      const unsigned int dims[3] = {145, 174, 145};
      image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
      mitk::Vector3D spacing;
      spacing.Fill(SyntheticTractogram::VoxelSize);
      image->GetGeometry()->SetSpacing(spacing);
      auto node = mitk::DataNode::New();
      node->SetData(image);
      // The anatomy is flagged with the literal "Anat" key.
      node->SetBoolProperty("Anat", true);
      s->Add(node);
      return s;
    }();
    // Reassigned on every call, so each benchmark finds this storage even if another code path
    // replaced it.
    DataStorageSingleton::dataStorage = storage;
  }

  // Names the file by fiber count and extension, for example "100000.trk"; a file left by an
  // earlier run is reused as it is.
  std::string Written(long long fibers, const std::string& extension)
  {
    const std::string path = Path(std::to_string(fibers) + extension);
    if (!std::filesystem::exists(path))
      mitk::IOUtil::Save(mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(fibers)), path);
    return path;
  }

  void Save(benchmark::State& state, const std::string& extension)
  {
    Prepare();
    // The bundle is built before timing starts, so only the save is measured; every iteration
    // overwrites the same file.
    auto bundle = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(state.range(0)));
    const std::string path = Path("saved" + extension);
    for (auto _ : state)
      mitk::IOUtil::Save(bundle, path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  void Load(benchmark::State& state, const std::string& extension)
  {
    Prepare();
    const std::string path = Written(state.range(0), extension);
    // Each loaded result is discarded at once, so its release is part of the timed loop.
    for (auto _ : state)
      benchmark::DoNotOptimize(mitk::IOUtil::Load(path));
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  void BM_SaveFib(benchmark::State& state) { Save(state, ".fib"); }
  void BM_LoadFib(benchmark::State& state) { Load(state, ".fib"); }
  void BM_SaveTrk(benchmark::State& state) { Save(state, ".trk"); }
  void BM_LoadTrk(benchmark::State& state) { Load(state, ".trk"); }
  void BM_SaveTck(benchmark::State& state) { Save(state, ".tck"); }
  void BM_LoadTck(benchmark::State& state) { Load(state, ".tck"); }

  // The format code alone, for the cost of the service layer above.
  void BM_LoadTrkFormatCodeOnly(benchmark::State& state)
  {
    // Prepare still runs, because the TrackVis reader needs the anatomy.
    Prepare();
    const std::string path = Written(state.range(0), ".trk");
    for (auto _ : state)
    {
      auto bundle = mitk::FilteredFiberBundle::New();
      TrackVisFiberReader reader;
      reader.Open(path);
      benchmark::DoNotOptimize(reader.Read(bundle));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  // The older XML fiber layout (tinyxml2), which stores every point as an element.
  void BM_LoadOlderXmlLayout(benchmark::State& state)
  {
    Prepare();
    // The file is generated once per fiber count and reused afterwards.
    const std::string path = Path(std::to_string(state.range(0)) + "_older.fib");
    if (!std::filesystem::exists(path))
    {
      std::ofstream out(path);
      // The geometry header is an identity grid with the anatomy's dimensions.
      out << "<?xml version=\"1.0\"?>\n<f><geometry origin_x=\"0\" origin_y=\"0\" origin_z=\"0\" spacing_x=\"1\" "
             "spacing_y=\"1\" spacing_z=\"1\" xx=\"1\" xy=\"0\" xz=\"0\" yx=\"0\" yy=\"1\" yz=\"0\" zx=\"0\" zy=\"0\" "
             "zz=\"1\" size_x=\"145\" size_y=\"174\" size_z=\"145\"/>\n<fiber_bundle>\n";
      for (long long f = 0; f < state.range(0); ++f)
      {
        out << "<fiber>";
        // Each fiber has 60 points at x = f % 100 + 0.5p, y = f % 77, z = 0.25p; fiber 101, point
        // 2 lands at (2, 24, 0.5).
        for (int p = 0; p < 60; ++p)
          out << "<point pos_x=\"" << (f % 100) + 0.5 * p << "\" pos_y=\"" << (f % 77) << "\" pos_z=\"" << p * 0.25
              << "\"/>";
        out << "</fiber>\n";
      }
      out << "</fiber_bundle></f>\n";
    }
    for (auto _ : state)
      benchmark::DoNotOptimize(mitk::IOUtil::Load(path));
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
}

// Only 100,000 fibers, timed in real milliseconds.
#define SIZES Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_SaveFib)->SIZES->Iterations(3);
BENCHMARK(BM_LoadFib)->SIZES->Iterations(3);
BENCHMARK(BM_SaveTrk)->SIZES->Iterations(3);
BENCHMARK(BM_LoadTrk)->SIZES->Iterations(3);
BENCHMARK(BM_LoadTrkFormatCodeOnly)->SIZES->Iterations(3);
BENCHMARK(BM_SaveTck)->SIZES->Iterations(3);
BENCHMARK(BM_LoadTck)->SIZES->Iterations(3);
// The XML layout runs with 10,000 fibers and 2 iterations, since every point is its own element.
BENCHMARK(BM_LoadOlderXmlLayout)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
