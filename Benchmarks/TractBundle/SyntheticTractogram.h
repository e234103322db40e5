#pragma once
// A reproducible whole-brain-like tractogram: smooth curves inside a 145 x 174 x 145 grid of
// 1.25 mm voxels.

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace SyntheticTractogram
{
  constexpr int GridSize[3] = {145, 174, 145};
  constexpr double VoxelSize = 1.25;

  // numFibers streamlines of pointsPerFiber points, world millimetres of a grid whose voxel
  // (0, 0, 0) is centred at the origin.
  vtkSmartPointer<vtkPolyData> Make(long long numFibers, int pointsPerFiber = 60);

  // Publishes, once, a data storage holding an anatomy of the grid (TrackVis files need one).
  void PublishReferenceAnatomy();
} // namespace SyntheticTractogram
