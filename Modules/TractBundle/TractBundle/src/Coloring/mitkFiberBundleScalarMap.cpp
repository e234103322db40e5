/*
 * Colours each fiber point from the value of the scalar image voxel it lies in. The public
 * overload dispatches on the pixel component type to the template, and other types leave the
 * colours unchanged. The template samples the image at every point twice. The first pass finds the
 * minimum and maximum of the sampled values, per work slot, and joins them. The second pass maps
 * each value to a fraction, either normalised by that range or capped by Capped, reads the colour
 * table at one minus the fraction, and optionally uses the fraction as alpha.
 */
#include "mitkFiberBundle.h"

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "ImageSampling.h"
#include "ValueColorTable.h"

#include <mitkImage.h>
#include <mitkImageReadAccessor.h>
#include <mitkPixelType.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace Orvek::Fiber;

namespace
{
  // The value without normalisation: at most 1 (unsigned: nonzero is 1).
  template <typename T>
  double Capped(T v)
  {
    // Floating values above 1 become 1 and all others, negatives included, pass unchanged.
    // Unsigned values become 0 or 1. Signed integers above 0 become 1, and zero or negatives pass
    // unchanged, so -3 gives -3.0.
    if (std::is_floating_point<T>::value)
      return v > T(1) ? 1.0 : static_cast<double>(v);
    if (std::is_unsigned<T>::value)
      return v != T(0) ? 1.0 : 0.0;
    return v > T(0) ? 1.0 : static_cast<double>(v);
  }
} // namespace

template <typename TPixel>
void mitk::FiberBundle::ColorFibersByScalarMap(const PixelType&, Image* image, bool opacity, bool normalize)
{
  vtkPoints* pts = m_FiberPolyData->GetPoints();
  const vtkIdType numPoints = pts ? pts->GetNumberOfPoints() : 0;
  if (m_FiberColors == nullptr)
    m_FiberColors = GetNewColorArray(static_cast<unsigned int>(numPoints));
  // The colour array exists even when the image is unusable and nothing is coloured.
  if (image == nullptr || !image->IsInitialized() || image->GetGeometry(0) == nullptr)
    return;

  // The accessor holds read access to volume 0 for as long as voxels is used in the blocks below.
  ImageReadAccessor accessor(image, image->GetVolumeData(0));
  const TPixel* voxels = static_cast<const TPixel*>(accessor.GetData());
  const VoxelLookup lookup(image->GetGeometry(0), image->GetDimensions());
  auto lut = ValueColorTable::MakeDefault();
  const ValueColorTable table(lut);
  PointCoords coords(pts);

  double minValue = 9999999, maxValue = -9999999;
  // Per slot, then joined: minima and maxima do not depend on the order.
  std::vector<std::pair<double, double>> ranges(WorkTeam::Instance().Slots(), {minValue, maxValue});
  RunBlocks(static_cast<size_t>(numPoints), PointBlock, [&](size_t first, size_t last, unsigned int slot) {
    double lo = ranges[slot].first, hi = ranges[slot].second;
    for (vtkIdType k = static_cast<vtkIdType>(first); k < static_cast<vtkIdType>(last); ++k)
    {
      double w[3];
      coords.Get(k, w);
      const double v = static_cast<double>(voxels[lookup.Linear(w)]);
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    ranges[slot] = {lo, hi};
  });
  for (const auto& [lo, hi] : ranges)
  {
    minValue = std::min(minValue, lo);
    maxValue = std::max(maxValue, hi);
  }

  unsigned char* rgba = EnsureColorTuples(m_FiberColors, numPoints);
  // A range of 0, when every sampled value is equal, makes every normalised fraction 0.
  const double range = maxValue - minValue;
  RunBlocks(static_cast<size_t>(numPoints), PointBlock, [&](size_t first, size_t last, unsigned int) {
    for (vtkIdType k = static_cast<vtkIdType>(first); k < static_cast<vtkIdType>(last); ++k)
    {
      double w[3];
      coords.Get(k, w);
      const TPixel value = voxels[lookup.Linear(w)];
      double f;
      if (normalize)
        f = range > 0 ? (static_cast<double>(value) - minValue) / range : 0.0;
      else
        f = Capped(value);
      unsigned char* c = rgba + 4 * k;
      table.Color(1.0 - f, c);
      c[3] = opacity ? SaturatedByte(f * 255.0) : 255;
    }
  });
  // Only the array is stamped here; the public overload stamps the update times.
  m_FiberColors->Modified();
}

void mitk::FiberBundle::ColorFibersByScalarMap(itk::SmartPointer<Image> image, bool opacity, bool normalize)
{
  // A null or uninitialised image skips the colouring, but the update times below are still
  // stamped.
  if (image.IsNotNull() && image->IsInitialized())
  {
    const PixelType& type = image->GetPixelType();
    using C = itk::CommonEnums::IOComponent;
    switch (type.GetComponentType())
    {
      case C::CHAR: ColorFibersByScalarMap<char>(type, image, opacity, normalize); break;
      case C::UCHAR: ColorFibersByScalarMap<unsigned char>(type, image, opacity, normalize); break;
      case C::SHORT: ColorFibersByScalarMap<short>(type, image, opacity, normalize); break;
      case C::USHORT: ColorFibersByScalarMap<unsigned short>(type, image, opacity, normalize); break;
      case C::INT: ColorFibersByScalarMap<int>(type, image, opacity, normalize); break;
      case C::UINT: ColorFibersByScalarMap<unsigned int>(type, image, opacity, normalize); break;
      case C::LONG: ColorFibersByScalarMap<long>(type, image, opacity, normalize); break;
      case C::ULONG: ColorFibersByScalarMap<unsigned long>(type, image, opacity, normalize); break;
      case C::FLOAT: ColorFibersByScalarMap<float>(type, image, opacity, normalize); break;
      case C::DOUBLE: ColorFibersByScalarMap<double>(type, image, opacity, normalize); break;
      default: break;
    }
  }
  m_UpdateTime3D.Modified();
  m_UpdateTime2D.Modified();
}
