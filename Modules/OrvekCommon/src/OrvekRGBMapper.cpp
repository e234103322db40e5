/*
 * Builds a colour view of a 4-D image whose fourth axis holds red, green and blue volumes.
 * ToRGBImage copies the first three volumes into a 3-D RGB image. The mapper caches that image,
 * stores it on the node and serves it as its input until a node is set again.
 */
#include "OrvekRGBMapper.h"

#include <OrvekPropertyKeys.h>

#include <mitkImageAccessByItk.h>
#include <mitkImageCast.h>
#include <mitkLogMacros.h>
#include <mitkSmartPointerProperty.h>

#include <itkImage.h>
#include <itkRGBPixel.h>

#include <cstdint>
#include <type_traits>

namespace Orvek
{
  namespace Mapper
  {
    namespace
    {
      template <typename T>
      unsigned char ToByte(T value)
      {
        // Floats are truncated and then wrap modulo 256, as integers do: 300.7 gives 44, -1.5
        // gives 255 and 256 gives 0.
        if constexpr (std::is_floating_point_v<T>)
          return static_cast<unsigned char>(static_cast<long long>(value)); // truncated toward zero
        else
          return static_cast<unsigned char>(value);
      }
    }

    template <typename T, unsigned int VDimension>
    void ToRGBImage(const itk::Image<T, VDimension>* source, itk::SmartPointer<mitk::Image>& out)
    {
      static_assert(VDimension == 4, "the source is a 4-D image");
      using RGBImageType = itk::Image<itk::RGBPixel<unsigned char>, 3>;

      // Fewer than three volumes: there is no colour to read.
      const auto buffered = source->GetBufferedRegion().GetSize();
      if (buffered[3] < 3 || source->GetLargestPossibleRegion().GetSize()[3] < 3)
      {
        out = nullptr;
        return;
      }

      const auto sourceSize = source->GetLargestPossibleRegion().GetSize();
      RGBImageType::SizeType size;
      for (unsigned int i = 0; i < 3; ++i)
        size[i] = sourceSize[i];
      RGBImageType::RegionType region;
      region.SetSize(size); // index (0, 0, 0)
      // Origin, spacing and direction stay at their defaults, and GetInput copies the source's
      // index-to-world transform afterwards.
      auto rgb = RGBImageType::New();
      rgb->SetRegions(region);
      rgb->Allocate(false);

      // Values at positions 0, 1 and 2 of the fourth axis of each (x, y, z) of the buffer.
      const std::size_t voxels = static_cast<std::size_t>(buffered[0]) * buffered[1] * buffered[2];
      // ITK stores x fastest and the fourth axis slowest, so volume k begins k times the voxel
      // count into the buffer, and only volumes 0 to 2 are read.
      const T* red = source->GetBufferPointer();
      const T* green = red + voxels;
      const T* blue = green + voxels;
      itk::RGBPixel<unsigned char>* target = rgb->GetBufferPointer();
      for (std::size_t v = 0; v < voxels; ++v)
      {
        target[v][0] = ToByte(red[v]);
        target[v][1] = ToByte(green[v]);
        target[v][2] = ToByte(blue[v]);
      }

      mitk::Image::Pointer image;
      mitk::CastToMitkImage(rgb, image);
      out = image;
    }

#define ORVEK_RGB_INSTANCE(T) \
  template void ToRGBImage<T, 4>(const itk::Image<T, 4>*, itk::SmartPointer<mitk::Image>&);
    ORVEK_RGB_INSTANCE(int)
    ORVEK_RGB_INSTANCE(unsigned int)
    ORVEK_RGB_INSTANCE(short)
    ORVEK_RGB_INSTANCE(unsigned short)
    ORVEK_RGB_INSTANCE(char)
    ORVEK_RGB_INSTANCE(unsigned char)
    ORVEK_RGB_INSTANCE(double)
    ORVEK_RGB_INSTANCE(float)
#undef ORVEK_RGB_INSTANCE

    void OrvekRGBMapper::SetDataNode(mitk::DataNode* node)
    {
      if (node != GetDataNode())
      {
        Superclass::SetDataNode(node);
        Modified();
      }
      // The cached RGB image is dropped on every call, even for the same node.
      m_RGBImage = nullptr;
    }

    const mitk::Image* OrvekRGBMapper::GetInput()
    {
      // Later calls return the cached image without looking at the node again.
      if (m_RGBImage)
        return m_RGBImage;

      mitk::DataNode* node = GetDataNode();
      const auto* source = node ? dynamic_cast<const mitk::Image*>(node->GetData()) : nullptr;
      if (!source)
        return nullptr;

      mitk::Image::Pointer rgb;
      // Dispatches on the source's pixel type to the ToRGBImage instance for 4-D images and passes
      // rgb as the output.
      AccessFixedDimensionByItk_n(source, ToRGBImage, 4, (rgb));
      if (!rgb)
      {
        MITK_WARN << "No RGB view of \"" << node->GetName() << "\": its fourth axis holds "
                  << source->GetDimension(3) << " volume(s), three are needed";
        return nullptr;
      }

      rgb->GetGeometry(0)->SetIndexToWorldTransform(source->GetGeometry(0)->GetIndexToWorldTransform());
      // The node also keeps the RGB image under its own property.
      node->SetProperty(Orvek::PropertyKeys::TessorRGBImage, mitk::SmartPointerProperty::New(rgb));
      m_RGBImage = rgb;
      return m_RGBImage;
    }
  }
}
