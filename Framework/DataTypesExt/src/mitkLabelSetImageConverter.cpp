/*
 * Converts between segmentations and plain images. One direction copies the label buffer into a
 * plain image with the same layout. The other checks each voxel of a single-component image of any
 * integer or floating type and writes it as a label value, throwing at the first value that cannot
 * be one.
 */
#include "mitkLabelSetImageConverter.h"

#include "mitkException.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace mitk
{
  namespace
  {
    using Label = MultiLabelSegmentation::LabelValueType;

    template <typename T>
    void ToLabels(const void* input, std::size_t count, Label* output)
    {
      const T* in = static_cast<const T*>(input);
      for (std::size_t i = 0; i < count; ++i)
      {
        const T v = in[i];
        bool valid;
        if constexpr (std::is_floating_point_v<T>)
          valid = v >= 0 && v <= std::numeric_limits<Label>::max() && std::floor(v) == v;
        else if constexpr (std::is_signed_v<T>)
          valid = v >= 0 && static_cast<unsigned long long>(v) <= std::numeric_limits<Label>::max();
        else
          valid = static_cast<unsigned long long>(v) <= std::numeric_limits<Label>::max();
        if (!valid)
          mitkThrow() << "Cannot convert the value " << +v << " at voxel " << i << " to a label";
        // On a throw the labels written so far stay in the buffer of a result that is then
        // dropped.
        output[i] = static_cast<Label>(v);
      }
    }
  }

  Image::Pointer ConvertLabelSetImageToImage(const MultiLabelSegmentation* labelSetImage)
  {
    // A null, uninitialized or bufferless segmentation gives null, not an exception.
    if (!labelSetImage || !labelSetImage->IsInitialized() || !labelSetImage->GetData())
      return nullptr;
    auto image = Image::New();
    image->Initialize(labelSetImage);
    // The image is initialized from the segmentation, so both buffers have the same size.
    std::memcpy(image->GetData(), labelSetImage->GetData(), labelSetImage->GetBufferSizeInBytes());
    return image;
  }

  MultiLabelSegmentation::Pointer ConvertImageToLabelSetImage(const Image* image)
  {
    if (!image || !image->IsInitialized() || !image->GetData())
      mitkThrow() << "Cannot convert an empty image to a label image";
    const PixelType& type = image->GetPixelType();
    if (type.GetNumberOfComponents() != 1)
      mitkThrow() << "Cannot convert " << type.GetTypeAsString() << " pixels to labels";

    auto result = MultiLabelSegmentation::New();
    // The result has label pixels whatever the input type; only the dimensions carry over.
    result->Initialize(MakeScalarPixelType<Label>(), image->GetDimension(), image->GetDimensions());
    // A clone, so later changes to the input geometry do not reach the result.
    result->SetClonedTimeGeometry(image->GetTimeGeometry());

    const void* in = image->GetData();
    Label* out = static_cast<Label*>(result->GetData());
    // The number of voxels across all time steps, since the buffer size covers them all.
    const std::size_t count = image->GetBufferSizeInBytes() / type.GetSize();
    using C = IOComponentEnum;
    switch (type.GetComponentType())
    {
      case C::UCHAR: ToLabels<unsigned char>(in, count, out); break;
      case C::CHAR: ToLabels<signed char>(in, count, out); break;
      case C::USHORT: ToLabels<unsigned short>(in, count, out); break;
      case C::SHORT: ToLabels<short>(in, count, out); break;
      case C::UINT: ToLabels<unsigned int>(in, count, out); break;
      case C::INT: ToLabels<int>(in, count, out); break;
      case C::ULONG: ToLabels<unsigned long>(in, count, out); break;
      case C::LONG: ToLabels<long>(in, count, out); break;
      case C::ULONGLONG: ToLabels<unsigned long long>(in, count, out); break;
      case C::LONGLONG: ToLabels<long long>(in, count, out); break;
      case C::FLOAT: ToLabels<float>(in, count, out); break;
      case C::DOUBLE: ToLabels<double>(in, count, out); break;
      // Pixel types not listed, such as composite types, are rejected.
      default: mitkThrow() << "Cannot convert " << type.GetTypeAsString() << " pixels to labels";
    }
    result->Modified();
    return result;
  }
}
