/*
 * Pairs a raw pointer into an image buffer with its byte size, pixel type and per-axis sizes. The
 * item holds a reference to the owning object, so the memory stays valid for as long as the item
 * lives.
 */
#pragma once

#include "mitkPixelType.h"

#include <itkLightObject.h>
#include <itkObject.h>

#include <vector>

namespace mitk
{
  // A view of a block of an image's buffer (one volume, or the whole image). It keeps the
  // buffer alive while it exists.
  class ImageDataItem : public itk::LightObject
  {
  public:
    using Self = ImageDataItem;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    static Pointer New(void* data, std::size_t sizeInBytes, const PixelType& type,
                       std::vector<unsigned int> dimensions, const itk::Object* owner)
    {
      Pointer p = new Self(data, sizeInBytes, type, std::move(dimensions), owner);
      // Drops the reference taken at construction, so the returned smart pointer holds the only
      // one.
      p->UnRegister();
      return p;
    }

    void* GetData() const { return m_Data; }
    std::size_t GetSize() const { return m_Size; }
    const PixelType& GetPixelType() const { return m_PixelType; }
    unsigned int GetDimension() const { return static_cast<unsigned int>(m_Dimensions.size()); }
    // Axes beyond those stored read as 1: for sizes {256, 256}, GetDimension(2) is 1, and
    // GetDimension() is 2.
    unsigned int GetDimension(unsigned int i) const { return i < m_Dimensions.size() ? m_Dimensions[i] : 1; }

  private:
    ImageDataItem(void* data, std::size_t sizeInBytes, const PixelType& type, std::vector<unsigned int> dimensions,
                  const itk::Object* owner)
      : m_Data(data), m_Size(sizeInBytes), m_PixelType(type), m_Dimensions(std::move(dimensions)), m_Owner(owner)
    {
    }

    void* m_Data;
    std::size_t m_Size;
    PixelType m_PixelType;
    std::vector<unsigned int> m_Dimensions;
    // This reference alone keeps the owner, and with it the memory at m_Data, alive.
    itk::Object::ConstPointer m_Owner;
  };
}
