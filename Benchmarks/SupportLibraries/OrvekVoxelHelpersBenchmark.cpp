/*
 * Times three voxel helpers over the same synthetic float mask: collecting the indexes of non-zero
 * voxels into a set, collecting their points through a default geometry, and the integer check.
 * Items processed count every voxel of the n^3 cube, not only the non-zero ones.
 */
#include <OrvekVoxelHelpers.h>

#include <mitkGeometry3D.h>

#include <benchmark/benchmark.h>

namespace
{
  // A cube of side n with every other voxel of a central ball set.
  itk::Image<float, 3>::Pointer Mask(unsigned int n)
  {
    auto image = itk::Image<float, 3>::New();
    itk::Image<float, 3>::SizeType size = {{n, n, n}};
    image->SetRegions(size);
    image->Allocate();
    image->FillBuffer(0);
    // For n = 64, c = 32 and r2 is about 455.1, so a voxel counts when its squared distance from
    // (32, 32, 32) is below that, within about 21.3 voxels.
    const double c = n / 2.0, r2 = (n / 3.0) * (n / 3.0);
    // x starts at (y + z) % 2 and steps by 2, so only voxels with an even x + y + z are set,
    // giving a checkerboard inside the ball.
    for (unsigned int z = 0; z < n; ++z)
      for (unsigned int y = 0; y < n; ++y)
        for (unsigned int x = (y + z) % 2; x < n; x += 2)
          if ((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c) < r2)
            image->SetPixel({{x, y, z}}, 1.0f);
    return image;
  }

  void BM_GetNonNullIndexes(benchmark::State& state)
  {
    auto image = Mask(static_cast<unsigned int>(state.range(0)));
    QSet<unsigned int> indexes;
    for (auto _ : state)
    {
      // Cleared before each call so the set does not carry indexes from the previous iteration.
      indexes.clear();
      Orvek::Geometry::GetNonNullIndexes<float, 3>(image, indexes);
      benchmark::DoNotOptimize(indexes.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0) * state.range(0));
  }
  BENCHMARK(BM_GetNonNullIndexes)->Arg(64)->Arg(128);

  void BM_GetNonNullPoints(benchmark::State& state)
  {
    auto image = Mask(static_cast<unsigned int>(state.range(0)));
    auto geometry = mitk::Geometry3D::New();
    // A default geometry is used to turn the indexes into points.
    geometry->Initialize();
    std::vector<mitk::Point3D> points;
    for (auto _ : state)
    {
      points.clear();
      Orvek::Geometry::GetNonNullPoints<float, 3>(image, geometry, points);
      benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0) * state.range(0));
  }
  BENCHMARK(BM_GetNonNullPoints)->Arg(64)->Arg(128);

  void BM_IsActuallyIntegers(benchmark::State& state)
  {
    auto image = Mask(static_cast<unsigned int>(state.range(0)));
    for (auto _ : state)
      benchmark::DoNotOptimize(Orvek::Geometry::IsActuallyIntegers<float>(image).size());
  }
  // Larger sizes here: 256 gives about 16.8 million voxels per call.
  BENCHMARK(BM_IsActuallyIntegers)->Arg(128)->Arg(256);
}

BENCHMARK_MAIN();
