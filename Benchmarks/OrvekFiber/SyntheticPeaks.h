#pragma once
// Volumes for the real-time tracking benchmarks: a peaks field of concentric circles around the
// z axis plus a vertical peak, and a tracking mask of ones, both Size^3 voxels of Spacing mm.

#include <mitkImage.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace SyntheticPeaks
{
  constexpr unsigned int Size = 80;
  constexpr double Spacing = 2.0;

  inline mitk::Image::Pointer PeaksImage()
  {
    const unsigned int dims[4] = {Size, Size, Size, 6};
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakePixelType<float>(), 4, dims);
    image->GetGeometry(0)->SetSpacing(mitk::Vector3D(Spacing));
    float* data = static_cast<float*>(image->GetData());
    const std::size_t voxels = std::size_t(Size) * Size * Size;
    for (unsigned int z = 0; z < Size; ++z)
      for (unsigned int y = 0; y < Size; ++y)
        for (unsigned int x = 0; x < Size; ++x)
        {
          const std::size_t v = x + Size * (y + std::size_t(Size) * z);
          const double dx = x - Size / 2.0, dy = y - Size / 2.0;
          const double r = std::max(1.0, std::hypot(dx, dy));
          const float values[6] = {float(-dy / r), float(dx / r), 0.1f, 0.f, 0.f, 0.5f};
          for (int c = 0; c < 6; ++c)
            data[v + voxels * c] = values[c];
        }
    return image;
  }

  inline mitk::Image::Pointer FullMask()
  {
    const unsigned int dims[3] = {Size, Size, Size};
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakePixelType<float>(), 3, dims);
    image->GetGeometry(0)->SetSpacing(mitk::Vector3D(Spacing));
    std::fill_n(static_cast<float*>(image->GetData()), std::size_t(Size) * Size * Size, 1.0f);
    return image;
  }
}
