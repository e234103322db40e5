/*
 * Copies pixel data between framework and toolkit images. CastToItkImage uses a plain buffer copy
 * when the pixel types already match. Otherwise it dispatches on the source pixel type into
 * detail::CastItkImage, which converts each pixel. CastToMitkImage refills a framework image from
 * a toolkit image.
 */
#pragma once

#include "mitkImageAccessByItk.h"
#include "mitkITKImageImport.h"

namespace mitk
{
  namespace detail
  {
    // Copies region, spacing, origin and direction, then converts each pixel with static_cast over
    // one flat index. A float 2.7 therefore becomes int 2 (truncated, not rounded).
    template <typename TInputPixel, unsigned int D, typename TOutputImage>
    void CastItkImage(itk::Image<TInputPixel, D>* input, itk::SmartPointer<TOutputImage>& output)
    {
      auto result = TOutputImage::New();
      result->SetRegions(input->GetLargestPossibleRegion());
      result->SetSpacing(input->GetSpacing());
      result->SetOrigin(input->GetOrigin());
      result->SetDirection(input->GetDirection());
      result->Allocate();
      const TInputPixel* in = input->GetBufferPointer();
      auto* out = result->GetBufferPointer();
      const std::size_t n = input->GetLargestPossibleRegion().GetNumberOfPixels();
      for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<typename TOutputImage::PixelType>(in[i]);
      output = result;
    }
  }

  // A new toolkit image with the framework image's pixels converted to the output pixel type
  // (a copy). Scalar images of the dispatch types convert to any scalar type; other pixel
  // types only to their own type.
  template <typename TOutputImage>
  void CastToItkImage(const Image* mitkImage, itk::SmartPointer<TOutputImage>& itkOutputImage)
  {
    // The framework image must have exactly this dimension; the dispatch below throws otherwise.
    constexpr unsigned int D = TOutputImage::ImageDimension;
    using OutputPixel = typename TOutputImage::PixelType;
    if (!mitkImage || !mitkImage->IsInitialized())
      mitkThrow() << "Cannot cast an uninitialized image";
    // Identical pixel types skip conversion: a 10×10×5 short image copies 500 × 2 = 1000 bytes in
    // one memcpy. The result has its own buffer, not the shared view's.
    if (mitkImage->GetPixelType() == MakePixelType<OutputPixel>())
    {
      auto view = MakeItkImageView<OutputPixel, D>(mitkImage);
      auto copy = TOutputImage::New();
      copy->SetRegions(view->GetLargestPossibleRegion());
      copy->CopyInformation(view);
      copy->Allocate();
      std::memcpy(copy->GetBufferPointer(), view->GetBufferPointer(),
                  view->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(OutputPixel));
      itkOutputImage = copy;
      return;
    }
    // if constexpr keeps the converting dispatch from being instantiated for non-arithmetic output
    // pixels, where static_cast would not compile.
    if constexpr (std::is_arithmetic_v<OutputPixel>)
    {
      AccessFixedDimensionByItk_n(mitkImage, detail::CastItkImage, D, (itkOutputImage));
    }
    else
    {
      mitkThrow() << "Cannot cast " << mitkImage->GetPixelType().GetTypeAsString() << " pixels";
    }
  }

  template <typename TItkImage>
  void CastToMitkImage(const TItkImage* itkImage, itk::SmartPointer<Image>& mitkoutputimage)
  {
    // An existing image is reinitialized in place, so everyone holding that pointer sees the new
    // content; only a null pointer gets a fresh image.
    if (!mitkoutputimage)
      mitkoutputimage = Image::New();
    InitializeFromItkImage(mitkoutputimage.GetPointer(), itkImage);
  }

  template <typename TItkImage>
  void CastToMitkImage(const itk::SmartPointer<TItkImage>& itkImage, itk::SmartPointer<Image>& mitkoutputimage)
  {
    CastToMitkImage(itkImage.GetPointer(), mitkoutputimage);
  }
}
