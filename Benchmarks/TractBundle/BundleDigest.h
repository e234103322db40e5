#pragma once
// Digests of a bundle's fibers, colours and lengths, so that two builds can be compared byte for
// byte (TractBundleDigest, AxonelDensityMapBenchmark --digest).

#include <mitkBaseGeometry.h>
#include <mitkFiberBundle.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkUnsignedCharArray.h>

#include <cstddef>
#include <cstdint>

namespace BundleDigest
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

  inline std::uint64_t Colors(mitk::FiberBundle* b)
  {
    Digest d;
    vtkUnsignedCharArray* c = b->GetFiberColors();
    d.Add(c->GetPointer(0), static_cast<size_t>(c->GetNumberOfTuples() * c->GetNumberOfComponents()));
    return d.h;
  }

  // Points of every fiber in cell order (as floats) and the cell sizes.
  inline std::uint64_t Fibers(mitk::FiberBundle* b)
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
  inline std::uint64_t Lengths(mitk::FiberBundle* b)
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
} // namespace BundleDigest
