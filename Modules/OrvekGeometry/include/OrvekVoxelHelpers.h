#pragma once

// Voxel walks over image toolkit images. Heavy (image toolkit templates): include only in
// the source files that need them.

#include <mitkBaseGeometry.h>
#include <mitkITKImageImport.h>
#include <mitkImage.h>
#include <mitkImageCast.h>

#include <itkImage.h>
#include <itkImageLinearConstIteratorWithIndex.h>
#include <itkImageRegionConstIterator.h>

#include <QSet>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace Orvek
{
  namespace Geometry
  {
    namespace Detail
    {
      // A voxel counts when its value is greater than zero (a NaN does not).
      template <typename TPixel>
      inline bool IsCounting(TPixel value)
      {
        return value > static_cast<TPixel>(0);
      }

      // Calls f(index, linearIndex) for every counting voxel of the requested region, first
      // index fastest. The linear index is the voxel's offset in the largest possible region
      // (x + s0*y + s0*s1*z for three dimensions), in wrapping 32-bit arithmetic.
      template <typename TPixel, unsigned int VDim, typename F>
      void ForEachCountingVoxel(const itk::Image<TPixel, VDim>* image, F&& f)
      {
        using ImageType = itk::Image<TPixel, VDim>;
        const auto size = image->GetLargestPossibleRegion().GetSize();
        itk::ImageLinearConstIteratorWithIndex<ImageType> it(image, image->GetRequestedRegion());
        it.SetDirection(0);
        for (it.GoToBegin(); !it.IsAtEnd(); it.NextLine())
        {
          auto index = it.GetIndex();
          // Offset of the line (all axes but the first), then step along the first axis.
          std::uint32_t lineOffset = 0;
          for (unsigned int d = VDim - 1; d >= 1; --d)
            lineOffset = (lineOffset + static_cast<std::uint32_t>(index[d])) * static_cast<std::uint32_t>(size[d - 1]);
          for (; !it.IsAtEndOfLine(); ++it)
          {
            if (IsCounting(it.Get()))
            {
              index[0] = it.GetIndex()[0];
              f(index, lineOffset + static_cast<std::uint32_t>(index[0]));
            }
          }
        }
      }
    }

    // Adds the linear index of every voxel greater than zero to the set (not cleared first).
    template <typename TPixel, unsigned int VDim>
    void GetNonNullIndexes(const itk::Image<TPixel, VDim>* image, QSet<unsigned int>& indexes)
    {
      if (!image)
        return;
      Detail::ForEachCountingVoxel(image, [&indexes](const auto&, std::uint32_t linear) { indexes.insert(linear); });
    }

    // Adds to the output the linear index of every voxel greater than zero that the known set
    // does not hold.
    template <typename TPixel, unsigned int VDim>
    void GetUniqueNonNullIndexes(const itk::Image<TPixel, VDim>* image, QSet<unsigned int>& known,
                                 QSet<unsigned int>& output)
    {
      if (!image)
        return;
      Detail::ForEachCountingVoxel(image, [&known, &output](const auto&, std::uint32_t linear) {
        if (!known.contains(linear))
          output.insert(linear);
      });
    }

    // Appends, in walking order, the world point of every voxel greater than zero: its index
    // mapped through the geometry.
    template <typename TPixel, unsigned int VDim>
    void GetNonNullPoints(const itk::Image<TPixel, VDim>* image, mitk::BaseGeometry* geometry,
                          std::vector<mitk::Point<double, 3u>>& points)
    {
      if (!image || !geometry)
        return;
      Detail::ForEachCountingVoxel(image, [geometry, &points](const auto& index, std::uint32_t) {
        mitk::Point3D continuous;
        for (unsigned int d = 0; d < 3; ++d)
          continuous[d] = d < VDim ? static_cast<double>(index[d]) : 0.0;
        mitk::Point3D world;
        geometry->IndexToWorld(continuous, world);
        points.push_back(world);
      });
    }

    // The distinct non-zero values of the middle slice (across the third axis) of an image.
    // For floating-point pixels the result is empty as soon as one value of the slice is not
    // an integer (a NaN is not); values are narrowed to 16 bits.
    template <typename TPixel>
    QSet<short> IsActuallyIntegers(const itk::Image<TPixel, 3>* image)
    {
      using ImageType = itk::Image<TPixel, 3>;
      QSet<short> result;
      if (!image)
        return result;
      auto region = image->GetLargestPossibleRegion();
      const auto depth = region.GetSize(2);
      if (depth == 0)
        return result;
      region.SetIndex(2, region.GetIndex(2) + static_cast<itk::IndexValueType>(depth / 2));
      region.SetSize(2, 1);

      itk::ImageRegionConstIterator<ImageType> it(image, region);
      for (it.GoToBegin(); !it.IsAtEnd(); ++it)
      {
        const TPixel v = it.Get();
        if constexpr (std::is_floating_point_v<TPixel>)
        {
          // Values beyond the 32-bit range are not integers of that range either.
          if (!(v >= static_cast<TPixel>(-2147483648.0) && v < static_cast<TPixel>(2147483648.0)))
            return {};
          const auto truncated = static_cast<std::int32_t>(v);
          if (static_cast<TPixel>(static_cast<float>(truncated)) != v)
            return {};
          if (v != 0)
            result.insert(static_cast<short>(truncated));
        }
        else
        {
          if (v != 0)
            result.insert(static_cast<short>(v));
        }
      }
      return result;
    }

    // A framework image of the toolkit image with the given spacing and origin on its
    // geometry of time step 0. Null for a null image.
    template <typename TImagePointer>
    itk::SmartPointer<mitk::Image> MitkImageFromItkImage(const TImagePointer& image,
                                                         const mitk::Vector<double, 3u>& spacing,
                                                         const mitk::Point<double, 3u>& origin, bool copy)
    {
      if (!image)
        return nullptr;
      mitk::Image::Pointer result;
      if (copy)
      {
        result = mitk::Image::New();
        mitk::CastToMitkImage(image, result);
      }
      else
      {
        result = mitk::ImportItkImage(image, nullptr, true);
      }
      if (mitk::BaseGeometry* geometry = result->GetGeometry(0))
      {
        geometry->SetSpacing(spacing, false);
        geometry->SetOrigin(origin);
      }
      return result;
    }
  }
}
