// Cost of the structure checks next to the toolkit read they guard, on a tractogram-sized
// polyline file (20,000 fibers of 60 points).
#include "mitkFilePreflight.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkXMLPolyDataWriter.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace
{
  // Builds the scratch folder once per process: mkdtemp replaces the trailing X characters to make
  // a new directory, and every File call writes into it until main removes it.
  const std::string& Folder()
  {
    static const std::string folder = [] {
      char name[] = "/tmp/axonel-preflight-bench-XXXXXX";
      return std::string(mkdtemp(name));
    }();
    return folder;
  }

  // Makes 20,000 polylines of 60 points, 1,200,000 points in all, with consecutive ids, so fiber f
  // owns ids f*60 to f*60+59.
  vtkSmartPointer<vtkPolyData> Fibers()
  {
    const int fibers = 20000;
    const int perFiber = 60;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The point array is sized up front so that SetPoint can fill it by id without growing it.
    points->SetNumberOfPoints(static_cast<vtkIdType>(fibers) * perFiber);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType id = 0;
    for (int f = 0; f < fibers; ++f)
    {
      // Opens a cell of 60 points, which the next 60 InsertCellPoint calls fill.
      lines->InsertNextCell(perFiber);
      for (int p = 0; p < perFiber; ++p, ++id)
      {
        // Each fiber is a sine wave in y along z, shifted in x by its index; fiber 3, point 10
        // lies at (0.03, sin(1)*10 ≈ 8.41, 5).
        points->SetPoint(id, f * 0.01, std::sin(p * 0.1) * 10, p * 0.5);
        lines->InsertCellPoint(id);
      }
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
  }

  // Path of the file, written on first use: legacy binary, legacy ASCII or XML appended.
  std::string File(int kind)
  {
    static const char* names[] = {"binary.vtk", "ascii.vtk", "appended.vtp"};
    const std::string path = Folder() + "/" + names[kind];
    // An existing file is returned as it is, so each kind is written once per run and both
    // benchmarks read the same file.
    if (std::filesystem::exists(path))
      return path;
    if (kind == 2)
    {
      auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
      writer->SetInputData(Fibers());
      writer->SetFileName(path.c_str());
      writer->Write();
      return path;
    }
    auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
    writer->SetInputData(Fibers());
    // The legacy writer writes ASCII unless told otherwise, so only kind 0 becomes binary.
    if (kind == 0)
      writer->SetFileTypeToBinary();
    writer->SetFileName(path.c_str());
    writer->Write();
    return path;
  }

  void BM_Check(benchmark::State& state)
  {
    const std::string path = File(static_cast<int>(state.range(0)));
    for (auto _ : state)
      benchmark::DoNotOptimize(mitk::FilePreflight::CheckVtkPolyDataFile(path).points);
    // Throughput counts bytes on disk, so the check and the read of one kind compare directly even
    // though the ASCII file is much larger.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * std::filesystem::file_size(path));
  }

  void BM_ToolkitRead(benchmark::State& state)
  {
    const int kind = static_cast<int>(state.range(0));
    const std::string path = File(kind);
    // A new reader each iteration makes every Update a full read, with no earlier output to reuse.
    for (auto _ : state)
    {
      if (kind == 2)
      {
        auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput()->GetNumberOfPoints());
      }
      else
      {
        auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput()->GetNumberOfPoints());
      }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * std::filesystem::file_size(path));
  }
}

// 0: legacy binary, 1: legacy ASCII, 2: XML appended (zlib).
BENCHMARK(BM_Check)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// The same three arguments as BM_Check, so each file kind has a matching pair of results.
BENCHMARK(BM_ToolkitRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Runs after all benchmarks and deletes the generated files with the folder.
  std::filesystem::remove_all(Folder());
  return 0;
}
