/*
 * Finds the minimum and maximum of one component over a time step, or over its central slice only,
 * reading the buffer by pixel component type and ignoring non-finite values. The result stays
 * invalid for a null image, an invalid step, an unknown component type or no finite value at all.
 */
#include "mitkImageStatistics.h"

#include "mitkImage.h"

#include <cmath>
#include <limits>

namespace mitk
{
  namespace
  {
    // Component of voxel i is at i * stride + component; range is left untouched when no finite
    // value is seen, since lo then stays above hi.
    template <typename T>
    void Scan(const void* data, std::size_t first, std::size_t count, std::size_t stride, std::size_t component,
              ImageValueRange& range)
    {
      const T* p = static_cast<const T*>(data);
      double lo = std::numeric_limits<double>::max();
      double hi = std::numeric_limits<double>::lowest();
      for (std::size_t i = first; i < first + count; ++i)
      {
        const double v = static_cast<double>(p[i * stride + component]);
        if (!std::isfinite(v))
          continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      if (lo <= hi)
      {
        range.valid = true;
        range.min = lo;
        range.max = hi;
      }
    }
  }

  ImageValueRange ComputeImageValueRange(const Image* image, unsigned int timeStep, bool centralSliceOnly,
                                         unsigned int component)
  {
    ImageValueRange range;
    if (!image || !image->IsValidTimeStep(static_cast<int>(timeStep)))
      return range;
    const PixelType& type = image->GetPixelType();
    const std::size_t stride = type.GetNumberOfComponents();
    // An out-of-range component falls back to 0.
    if (component >= stride)
      component = 0;
    const std::size_t sliceSize = static_cast<std::size_t>(image->GetDimension(0)) * image->GetDimension(1);
    std::size_t first = 0;
    std::size_t count = image->GetNumberOfVoxelsPerVolume();
    // The central slice is z / 2, e.g. z = 5 reads slice 2 starting at 2 * sliceSize voxels.
    if (centralSliceOnly && image->GetDimension(2) > 1)
    {
      first = sliceSize * (image->GetDimension(2) / 2);
      count = sliceSize;
    }
    const void* data = image->GetVolumeBuffer(static_cast<int>(timeStep));
    using C = IOComponentEnum;
    switch (type.GetComponentType())
    {
      case C::UCHAR: Scan<unsigned char>(data, first, count, stride, component, range); break;
      case C::CHAR: Scan<signed char>(data, first, count, stride, component, range); break;
      case C::USHORT: Scan<unsigned short>(data, first, count, stride, component, range); break;
      case C::SHORT: Scan<short>(data, first, count, stride, component, range); break;
      case C::UINT: Scan<unsigned int>(data, first, count, stride, component, range); break;
      case C::INT: Scan<int>(data, first, count, stride, component, range); break;
      case C::ULONG: Scan<unsigned long>(data, first, count, stride, component, range); break;
      case C::LONG: Scan<long>(data, first, count, stride, component, range); break;
      case C::ULONGLONG: Scan<unsigned long long>(data, first, count, stride, component, range); break;
      case C::LONGLONG: Scan<long long>(data, first, count, stride, component, range); break;
      case C::FLOAT: Scan<float>(data, first, count, stride, component, range); break;
      case C::DOUBLE: Scan<double>(data, first, count, stride, component, range); break;
      // Unknown component types leave the range invalid.
      default: break;
    }
    // An image whose central slice holds one value only: fall back to the whole volume.
    if (centralSliceOnly && range.valid && range.min == range.max && count != image->GetNumberOfVoxelsPerVolume())
      return ComputeImageValueRange(image, timeStep, false, component);
    return range;
  }
}
