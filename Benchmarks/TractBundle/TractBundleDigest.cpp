// Prints digests of what the heavy fiber loops produce on the benchmark tractogram, so that two
// builds can be compared byte for byte: TractBundleDigest [fibers] [file.trk] [file.tck].

#include "SyntheticTractogram.h"

#include <MRtrixTck.h>
#include <TrackVisFiberReader.h>
#include <mitkBaseGeometry.h>
#include <mitkFilteredFiberBundle.h>
#include <mitkLog.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkUnsignedCharArray.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
  // FNV-1a over bytes.
  struct Digest
  {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const void* data, size_t bytes)
    {
      const auto* p = static_cast<const unsigned char*>(data);
      for (size_t k = 0; k < bytes; ++k)
        h = (h ^ p[k]) * 1099511628211ull;
    }
    void Add(std::int64_t v) { Add(&v, sizeof v); }
  };

  std::uint64_t Colors(mitk::FiberBundle* b)
  {
    Digest d;
    vtkUnsignedCharArray* c = b->GetFiberColors();
    d.Add(c->GetPointer(0), static_cast<size_t>(c->GetNumberOfTuples() * c->GetNumberOfComponents()));
    return d.h;
  }

  // Points of every fiber in cell order (as floats) and the cell sizes.
  std::uint64_t Fibers(mitk::FiberBundle* b)
  {
    Digest d;
    vtkPolyData* pd = b->GetFiberPolyData();
    vtkCellArray* lines = pd->GetLines();
    vtkPoints* points = pd->GetPoints();
    d.Add(static_cast<std::int64_t>(lines->GetNumberOfCells()));
    auto it = vtk::TakeSmartPointer(lines->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell())
    {
      vtkIdType n = 0;
      const vtkIdType* ids = nullptr;
      it->GetCurrentCell(n, ids);
      d.Add(static_cast<std::int64_t>(n));
      for (vtkIdType j = 0; j < n; ++j)
      {
        double p[3];
        points->GetPoint(ids[j], p);
        const float f[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
        d.Add(f, sizeof f);
      }
    }
    return d.h;
  }

  // Fiber lengths, their statistics and the bounds of the geometry.
  std::uint64_t Lengths(mitk::FiberBundle* b)
  {
    Digest d;
    for (unsigned int i = 0; i < b->GetNumFibers(); ++i)
    {
      const float l = b->GetFiberLength(static_cast<int>(i));
      d.Add(&l, sizeof l);
    }
    const float statistics[5] = {b->GetMinFiberLength(), b->GetMaxFiberLength(), b->GetMeanFiberLength(),
                                 b->GetMedianFiberLength(), b->GetLengthStDev()};
    d.Add(statistics, sizeof statistics);
    const auto bounds = b->GetGeometry()->GetBounds();
    for (int k = 0; k < 6; ++k)
    {
      const double v = bounds[k];
      d.Add(&v, sizeof v);
    }
    return d.h;
  }
} // namespace

int main(int argc, char** argv)
{
  mitk::SetConsoleLogEnabled(false);
  const long long fibers = argc > 1 ? std::atoll(argv[1]) : 1000000;
  auto bundle = mitk::FilteredFiberBundle::New(SyntheticTractogram::Make(fibers));
  std::printf("orientation colours %016llx\n", static_cast<unsigned long long>(Colors(bundle)));
  bundle->ColorFibersByCurvature(true);
  std::printf("curvature colours (normalised) %016llx\n", static_cast<unsigned long long>(Colors(bundle)));
  bundle->ColorFibersByCurvature(false);
  std::printf("curvature colours %016llx\n", static_cast<unsigned long long>(Colors(bundle)));
  bundle->ResampleLinear(1.0);
  std::printf("linear resampling %016llx colours %016llx lengths and geometry %016llx\n",
              static_cast<unsigned long long>(Fibers(bundle)), static_cast<unsigned long long>(Colors(bundle)),
              static_cast<unsigned long long>(Lengths(bundle)));
  if (argc > 2)
  {
    SyntheticTractogram::PublishReferenceAnatomy();
    auto read = mitk::FilteredFiberBundle::New();
    TrackVisFiberReader reader;
    reader.Open(argv[2]);
    const int points = reader.Read(read);
    std::printf("TrackVis read %d %016llx colours %016llx lengths and geometry %016llx\n", points,
                static_cast<unsigned long long>(Fibers(read)), static_cast<unsigned long long>(Colors(read)),
                static_cast<unsigned long long>(Lengths(read)));
    read->UpdateFiberGeometry();
    std::printf("  recomputed lengths and geometry %016llx\n", static_cast<unsigned long long>(Lengths(read)));
  }
  if (argc > 3)
  {
    auto read = mitk::FilteredFiberBundle::New();
    const auto points = ReadTck(argv[3], read);
    std::printf("MRtrix read %lld %016llx colours %016llx lengths and geometry %016llx\n",
                static_cast<long long>(points), static_cast<unsigned long long>(Fibers(read)),
                static_cast<unsigned long long>(Colors(read)), static_cast<unsigned long long>(Lengths(read)));
    read->UpdateFiberGeometry();
    std::printf("  recomputed lengths and geometry %016llx\n", static_cast<unsigned long long>(Lengths(read)));
  }
  return 0;
}
