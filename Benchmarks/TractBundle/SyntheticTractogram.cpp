/*
 * Builds a reproducible synthetic tractogram and publishes a matching reference anatomy. Make
 * draws each fiber from its own SplitMix64 stream seeded from the fiber index, so a fiber's points
 * depend only on that index and not on how many fibers are asked for. Fibers are stored as one
 * float point array plus 64-bit offset and connectivity arrays handed to a vtkCellArray in a
 * single call. PublishReferenceAnatomy builds the anatomy's data storage once and points
 * DataStorageSingleton at it on every call.
 */
#include "SyntheticTractogram.h"

#include <DataStorageSingleton.h>
#include <OrvekPropertyKeys.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkPixelType.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>

#include <cmath>
#include <cstdint>

namespace
{
  // SplitMix64: one independent stream per fiber, so the tractogram does not depend on threads.
  struct Random
  {
    // Advanced by a fixed increment on each call, so the same seed always gives the same sequence.
    std::uint64_t state;
    double Next()
    {
      std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      z ^= z >> 31;
      // Keeps the top 53 bits of the mixed value and scales them to a fraction, which Make treats
      // as uniform.
      return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
  };
} // namespace

vtkSmartPointer<vtkPolyData> SyntheticTractogram::Make(long long numFibers, int pointsPerFiber)
{
  const long long numPoints = numFibers * pointsPerFiber;
  auto coords = vtkSmartPointer<vtkFloatArray>::New();
  coords->SetNumberOfComponents(3);
  coords->SetNumberOfTuples(numPoints);
  // Offsets hold numFibers + 1 entries, so fiber i runs from o[i] to o[i + 1]; with two 60-point
  // fibers they are 0, 60, 120.
  auto offsets = vtkSmartPointer<vtkCellArray::ArrayType64>::New();
  offsets->SetNumberOfValues(numFibers + 1);
  auto connectivity = vtkSmartPointer<vtkCellArray::ArrayType64>::New();
  connectivity->SetNumberOfValues(numPoints);
  float* p = coords->GetPointer(0);
  auto* o = offsets->GetPointer(0);
  auto* c = connectivity->GetPointer(0);
  double hi[3];
  for (int k = 0; k < 3; ++k)
    hi[k] = (GridSize[k] - 1) * VoxelSize;

  for (long long i = 0; i < numFibers; ++i)
  {
    // Seeding from the index alone keeps fiber i identical across fiber counts.
    Random rng{static_cast<std::uint64_t>(i) * 7919u + 17u};
    double x[3], d[3];
    for (int k = 0; k < 3; ++k)
    {
      // Starts in the middle 60% of each axis: x extends to 144 × 1.25 = 180 mm, so starts fall
      // between 36 and 144 mm.
      x[k] = hi[k] * (0.2 + 0.6 * rng.Next());
      d[k] = rng.Next() - 0.5;
    }
    // Steps are between 1 and 2 mm, and turns perturb the direction by less than ±0.075 per
    // component.
    const double step = 1.0 + rng.Next();
    const double turn = 0.05 + 0.1 * rng.Next();
    o[i] = i * pointsPerFiber;
    for (int j = 0; j < pointsPerFiber; ++j)
    {
      const long long id = i * pointsPerFiber + j;
      for (int k = 0; k < 3; ++k)
        p[3 * id + k] = static_cast<float>(x[k]);
      // Points are laid out fiber after fiber, so connectivity is simply each point's own index.
      c[id] = id;
      // Bend a little, stay inside the grid.
      double n = 0;
      for (int k = 0; k < 3; ++k)
      {
        d[k] += turn * (rng.Next() - 0.5);
        n += d[k] * d[k];
      }
      // The tiny addend keeps the division finite if the direction ever sums to zero.
      n = std::sqrt(n) + 1e-12;
      for (int k = 0; k < 3; ++k)
      {
        d[k] /= n;
        double next = x[k] + step * d[k];
        // Reflects only the component that would leave [0, hi], which turns the step back toward
        // the inside.
        if (next < 0 || next > hi[k])
        {
          d[k] = -d[k];
          next = x[k] + step * d[k];
        }
        x[k] = next;
      }
    }
  }
  o[numFibers] = numPoints;
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetData(coords);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  lines->SetData(offsets, connectivity);
  auto pd = vtkSmartPointer<vtkPolyData>::New();
  pd->SetPoints(points);
  pd->SetLines(lines);
  return pd;
}

void SyntheticTractogram::PublishReferenceAnatomy()
{
  // The static lambda runs once, building one 145 × 174 × 145 unsigned-char image with 1.25 mm
  // spacing and flagging it as anatomy.
  static mitk::DataStorage::Pointer storage = [] {
    auto s = mitk::DataStorage::New();
    auto image = mitk::Image::New();
    const unsigned int dims[3] = {GridSize[0], GridSize[1], GridSize[2]};
    image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
    mitk::Vector3D spacing;
    spacing.Fill(VoxelSize);
    image->GetGeometry()->SetSpacing(spacing);
    auto node = mitk::DataNode::New();
    node->SetData(image);
    node->SetBoolProperty(Orvek::PropertyKeys::Anat, true);
    s->Add(node);
    return s;
  }();
  // Reassigned on every call, so a storage swapped out elsewhere is restored here.
  DataStorageSingleton::dataStorage = storage;
}
