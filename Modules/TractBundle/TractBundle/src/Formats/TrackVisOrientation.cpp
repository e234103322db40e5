/*
 * Derives orientation codes (R/L, A/P, S/I) for the three voxel axes from the 3x3 part of a
 * voxel-to-RAS matrix, and parses a voxel_order string into the same codes. It then builds the 4x4
 * voxel-index transform that permutes and flips indices between the two orderings. AxisCodes
 * normalises each column and greedily gives each column the still-unused world axis with the
 * largest component. ReorientVoxels takes codes of the kind the other two produce.
 */
#include "TrackVisOrientation.h"

#include <cctype>
#include <cmath>

namespace
{
  int AxisOf(char code)
  {
    switch (code)
    {
      case 'R': case 'L': return 0;
      case 'A': case 'P': return 1;
      case 'S': case 'I': return 2;
      default: return -1;
    }
  }
  int FlipOf(char code) { return (code == 'R' || code == 'A' || code == 'S') ? 1 : -1; }
} // namespace

bool Orvek::Fiber::AxisCodes(const double v[3][3], char codes[3])
{
  static const char positive[3] = {'R', 'A', 'S'};
  static const char negative[3] = {'L', 'P', 'I'};
  double r[3][3];
  for (int c = 0; c < 3; ++c)
  {
    double norm = 0;
    for (int k = 0; k < 3; ++k)
    {
      // Any non-finite entry makes the whole result undeterminable rather than letting NaN reach
      // the comparisons below.
      if (!std::isfinite(v[k][c]))
        return false;
      norm += v[k][c] * v[k][c];
    }
    norm = std::sqrt(norm);
    for (int k = 0; k < 3; ++k)
      r[k][c] = norm > 0 ? v[k][c] / norm : 0.0;
  }
  bool used[3] = {false, false, false};
  for (int c = 0; c < 3; ++c)
  {
    int best = -1;
    double bestValue = 0;
    for (int k = 0; k < 3; ++k)
      if (!used[k] && std::fabs(r[k][c]) > bestValue)
      {
        best = k;
        bestValue = std::fabs(r[k][c]);
      }
    // Fails on a zero column or when every remaining world axis has a component below 1e-6.
    // Columns choose in order, so a later column may only take an axis an earlier one left.
    if (best < 0 || bestValue < 1e-6)
      return false;
    used[best] = true;
    // Example: column (0, -0.9, 0.1) normalises to about (0, -0.994, 0.110); row 1 wins and is
    // negative, giving 'P'.
    codes[c] = r[best][c] > 0 ? positive[best] : negative[best];
  }
  return true;
}

bool Orvek::Fiber::ParseAxisCodes(const char text[4], char codes[3])
{
  bool seen[3] = {false, false, false};
  for (int i = 0; i < 3; ++i)
  {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    const int axis = AxisOf(c);
    if (axis < 0 || seen[axis])
      return false;
    seen[axis] = true;
    codes[i] = c;
  }
  return true;
}

void Orvek::Fiber::ReorientVoxels(const char headerCodes[3], const char affineCodes[3], const short dims[3],
                                       double m[4][4])
{
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m[r][c] = 0;
  m[3][3] = 1;
  // For header axis i: its position j among the affine's axes and whether it runs the other way.
  for (int i = 0; i < 3; ++i)
  {
    int j = 0;
    while (j < 3 && AxisOf(affineCodes[j]) != AxisOf(headerCodes[i]))
      ++j;
    // A header axis absent from the affine codes stays in place.
    if (j == 3)
      j = i;
    const int flip = FlipOf(headerCodes[i]) == FlipOf(affineCodes[j]) ? 1 : -1;
    m[i][j] = flip;
    // Row i reads input coordinate j, negated and shifted by dims[i]-1 when the directions differ;
    // e.g. dims[i]=10 maps 0 to 9 and 9 to 0.
    m[i][3] = flip < 0 ? dims[i] - 1.0 : 0.0;
  }
}
