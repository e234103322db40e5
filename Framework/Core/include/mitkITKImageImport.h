#pragma once

#include "mitkImageToItk.h"

namespace mitk
{
  // A new framework image with the toolkit image's pixels (copied) and geometry; a given
  // geometry replaces the toolkit image's placement.
  template <typename ItkOutputImageType>
  Image::Pointer ImportItkImage(const itk::SmartPointer<ItkOutputImageType>& itkimage,
                                const BaseGeometry* geometry = nullptr, bool update = true)
  {
    (void)update;
    auto image = Image::New();
    InitializeFromItkImage(image.GetPointer(), itkimage.GetPointer());
    if (geometry)
      image->SetClonedGeometry(geometry);
    return image;
  }

  template <typename ItkOutputImageType>
  Image::Pointer ImportItkImage(const ItkOutputImageType* itkimage, const BaseGeometry* geometry = nullptr,
                                bool update = true)
  {
    return ImportItkImage(itk::SmartPointer<const ItkOutputImageType>(itkimage), geometry, update);
  }

  // Same as ImportItkImage (the pixels are copied here too).
  template <typename ItkOutputImageType>
  Image::Pointer GrabItkImageMemory(ItkOutputImageType* itkimage, Image* mitkImage = nullptr,
                                    const BaseGeometry* geometry = nullptr, bool update = true)
  {
    (void)update;
    Image::Pointer image = mitkImage ? Image::Pointer(mitkImage) : Image::New();
    InitializeFromItkImage(image.GetPointer(), itkimage);
    if (geometry)
      image->SetClonedGeometry(geometry);
    return image;
  }
}
