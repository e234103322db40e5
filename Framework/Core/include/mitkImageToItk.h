#pragma once

// Bridges between framework images and image toolkit images. Heavy: include only in the
// source files that run toolkit pipelines.

#include "mitkException.h"
#include "mitkImage.h"

#include <itkImage.h>
#include <itkImportImageContainer.h>

#include <cstring>

namespace mitk
{
  // A pixel container that borrows another object's memory and keeps that object alive.
  template <typename TElement>
  class BorrowedPixelContainer : public itk::ImportImageContainer<itk::SizeValueType, TElement>
  {
  public:
    using Self = BorrowedPixelContainer;
    using Superclass = itk::ImportImageContainer<itk::SizeValueType, TElement>;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    void Borrow(TElement* data, itk::SizeValueType count, const itk::Object* owner)
    {
      this->SetImportPointer(data, count, false);
      m_Owner = owner;
    }

  protected:
    BorrowedPixelContainer() = default;

  private:
    itk::Object::ConstPointer m_Owner;
  };

  // Copies the geometry of time step 0 of an image into an image toolkit image's origin,
  // spacing and direction (a fourth axis gets spacing 1, origin 0).
  template <typename TItkImage>
  void CopyGeometryToItk(const Image* image, TItkImage* itkImage)
  {
    constexpr unsigned int D = TItkImage::ImageDimension;
    typename TItkImage::SpacingType spacing;
    typename TItkImage::PointType origin;
    typename TItkImage::DirectionType direction;
    spacing.Fill(1.0);
    origin.Fill(0.0);
    direction.SetIdentity();
    if (const BaseGeometry* g = image->GetGeometry(0))
    {
      const Vector3D s = g->GetSpacing();
      const Point3D o = g->GetOrigin();
      const auto& m = g->GetIndexToWorldTransform()->GetMatrix();
      const unsigned int n = D < 3 ? D : 3;
      for (unsigned int c = 0; c < n; ++c)
      {
        spacing[c] = s[c];
        origin[c] = o[c];
        for (unsigned int r = 0; r < n; ++r)
          direction[r][c] = m[r][c] / s[c];
      }
    }
    itkImage->SetSpacing(spacing);
    itkImage->SetOrigin(origin);
    itkImage->SetDirection(direction);
  }

  // A toolkit image that shares the framework image's buffer (no copy). The pixel type and
  // dimension must match; changes through it change the framework image.
  template <typename TPixel, unsigned int VDimension>
  typename itk::Image<TPixel, VDimension>::Pointer MakeItkImageView(const Image* image)
  {
    using ItkImageType = itk::Image<TPixel, VDimension>;
    if (!image || !image->IsInitialized())
      mitkThrow() << "Cannot convert an uninitialized image";
    if (image->GetPixelType() != MakePixelType<TPixel>())
      mitkThrow() << "Pixel type " << image->GetPixelType().GetTypeAsString() << " does not match "
                  << MakePixelType<TPixel>().GetTypeAsString();
    if (image->GetDimension() != VDimension)
      mitkThrow() << "Image dimension " << image->GetDimension() << " does not match " << VDimension;

    auto itkImage = ItkImageType::New();
    typename ItkImageType::RegionType region;
    typename ItkImageType::SizeType size;
    itk::SizeValueType count = 1;
    for (unsigned int i = 0; i < VDimension; ++i)
    {
      size[i] = image->GetDimension(i);
      count *= size[i];
    }
    region.SetSize(size);
    itkImage->SetRegions(region);
    CopyGeometryToItk(image, itkImage.GetPointer());
    auto container = BorrowedPixelContainer<TPixel>::New();
    container->Borrow(static_cast<TPixel*>(image->GetData()), count, image->GetBuffer());
    itkImage->SetPixelContainer(container);
    return itkImage;
  }

  // The conversion object: input a framework image, Update(), take the toolkit image.
  template <typename TOutputImage>
  class ImageToItk : public itk::Object
  {
  public:
    using Self = ImageToItk;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    void SetInput(const Image* image)
    {
      m_Input = image;
      Modified();
    }
    const Image* GetInput() const { return m_Input; }
    void Update()
    {
      m_Output = MakeItkImageView<typename TOutputImage::PixelType, TOutputImage::ImageDimension>(m_Input);
    }
    TOutputImage* GetOutput() const { return m_Output; }

  protected:
    ImageToItk() = default;

  private:
    Image::ConstPointer m_Input;
    typename TOutputImage::Pointer m_Output;
  };

  // Sets up a framework image with the layout and geometry of a toolkit image and copies its
  // pixels.
  template <typename TItkImage>
  void InitializeFromItkImage(Image* image, const TItkImage* itkImage)
  {
    constexpr unsigned int D = TItkImage::ImageDimension;
    static_assert(D >= 2 && D <= 4, "images of 2 to 4 dimensions");
    const auto region = itkImage->GetLargestPossibleRegion();
    unsigned int dims[4] = {1, 1, 1, 1};
    for (unsigned int i = 0; i < D; ++i)
      dims[i] = static_cast<unsigned int>(region.GetSize()[i]);
    double origin[3] = {0, 0, 0};
    double spacing[3] = {1, 1, 1};
    double direction[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const unsigned int n = D < 3 ? D : 3;
    for (unsigned int r = 0; r < n; ++r)
    {
      origin[r] = itkImage->GetOrigin()[r];
      spacing[r] = itkImage->GetSpacing()[r];
      for (unsigned int c = 0; c < n; ++c)
        direction[3 * r + c] = itkImage->GetDirection()[r][c];
    }
    image->InitializeByItkLayout(MakePixelType<typename TItkImage::PixelType>(), D, dims, origin, spacing, direction);
    const std::size_t bytes = image->GetBufferSizeInBytes();
    const auto* source = itkImage->GetBufferPointer();
    if (source && itkImage->GetBufferedRegion() == region)
      std::memcpy(image->GetData(), source, bytes);
  }
}
