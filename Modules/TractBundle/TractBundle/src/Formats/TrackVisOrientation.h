#pragma once
// Axis codes of voxel-to-RAS matrices and the voxel reorientation between a TrackVis header's
// voxel_order and the orientation of its vox_to_ras.

namespace Orvek::Fiber
{
  // Codes ("R"/"L", "A"/"P", "S"/"I") of the three voxel axes; false when undeterminable.
  bool AxisCodes(const double v[3][3], char codes[3]);
  // Reads a voxel_order field (4 bytes, upper or lower case); false unless it names each axis once.
  bool ParseAxisCodes(const char text[4], char codes[3]);
  // Voxel-index transform from header order to affine order (4x4, row-major).
  void ReorientVoxels(const char headerCodes[3], const char affineCodes[3], const short dims[3], double m[4][4]);
} // namespace Orvek::Fiber
