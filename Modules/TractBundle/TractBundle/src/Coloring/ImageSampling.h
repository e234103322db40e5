#pragma once
// Voxel look-ups of world points in an image's time-step-0 geometry, clamped to the image.

#include <mitkBaseGeometry.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Orvek::Fiber
{
  class VoxelLookup
  {
  public:
    VoxelLookup(const mitk::BaseGeometry* geometry, const unsigned int* dims)
    {
      const auto& m = geometry->GetIndexToWorldTransform()->GetMatrix();
      const auto& t = geometry->GetIndexToWorldTransform()->GetOffset();
      const auto inverse = m.GetInverse();
      for (int r = 0; r < 3; ++r)
      {
        for (int c = 0; c < 3; ++c)
          m_Inv[r][c] = inverse[r][c];
        m_Dims[r] = dims[r];
      }
      for (int r = 0; r < 3; ++r)
        m_Offset[r] = -(m_Inv[r][0] * t[0] + m_Inv[r][1] * t[1] + m_Inv[r][2] * t[2]);
    }

    void ContinuousIndex(const double w[3], double idx[3]) const
    {
      for (int r = 0; r < 3; ++r)
        idx[r] = m_Inv[r][0] * w[0] + m_Inv[r][1] * w[1] + m_Inv[r][2] * w[2] + m_Offset[r];
    }

    // Whether the voxel-centred image holds the point (index within [-0.5, dim - 0.5]).
    bool Inside(const double w[3]) const
    {
      double idx[3];
      ContinuousIndex(w, idx);
      for (int r = 0; r < 3; ++r)
        if (!(idx[r] >= -0.5 && idx[r] <= m_Dims[r] - 0.5))
          return false;
      return true;
    }

    // Linear position of the nearest voxel (halves up), each index clamped to the image, NaN to 0.
    std::size_t Linear(const double w[3]) const
    {
      double idx[3];
      ContinuousIndex(w, idx);
      std::size_t i[3];
      for (int r = 0; r < 3; ++r)
      {
        const double v = std::floor(idx[r] + 0.5);
        if (!(v > 0))
          i[r] = 0;
        else if (v >= m_Dims[r] - 1.0)
          i[r] = m_Dims[r] > 0 ? m_Dims[r] - 1 : 0;
        else
          i[r] = static_cast<std::size_t>(v);
      }
      return i[0] + static_cast<std::size_t>(m_Dims[0]) * (i[1] + static_cast<std::size_t>(m_Dims[1]) * i[2]);
    }

  private:
    double m_Inv[3][3];
    double m_Offset[3];
    unsigned int m_Dims[3];
  };
} // namespace Orvek::Fiber
