/*
 * Helpers for the engine tests that build points, vectors and small images. P and V fill an mitk
 * point or vector one component at a time. MakeImage allocates an image of the given pixel type
 * and dimensions, sets its spacing and copies the values into its buffer.
 */
#pragma once

#include <mitkImage.h>

#include <algorithm>
#include <vector>

namespace OrvekFiberTest
{
  inline mitk::Point3D P(double x, double y, double z)
  {
    mitk::Point3D p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  inline mitk::Vector3D V(double x, double y, double z)
  {
    mitk::Vector3D v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
  }

  // Image of the given layout whose buffer (x fastest, last dimension slowest) is `values`.
  template <typename T>
  mitk::Image::Pointer MakeImage(std::vector<unsigned int> dims, const std::vector<T>& values,
                                 mitk::Vector3D spacing = mitk::Vector3D(1.0))
  {
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakePixelType<T>(), static_cast<unsigned int>(dims.size()), dims.data());
    image->GetGeometry(0)->SetSpacing(spacing);
    // Copies values.size() elements, so values must not be longer than the buffer. For dims {2, 3}
    // the buffer holds 6 values.
    std::copy(values.begin(), values.end(), static_cast<T*>(image->GetData()));
    return image;
  }
}
