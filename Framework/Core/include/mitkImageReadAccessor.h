/*
 * Gives raw pointers to an image's pixel memory, either the whole buffer or one data item's, after
 * checking that the image exists and is initialized. The read accessor hands out only const data.
 * The write accessor hands out writable data and, when destroyed, marks the image modified so that
 * observers learn of the writes.
 */
#pragma once

#include "mitkException.h"
#include "mitkImage.h"

namespace mitk
{
  // Read access to an image's pixels: the whole buffer, or one item (a volume).
  class ImageReadAccessor
  {
  public:
    explicit ImageReadAccessor(const Image* image, const ImageDataItem* item = nullptr) : m_Image(image)
    {
      if (!m_Image || !m_Image->IsInitialized())
        mitkThrow() << "Cannot access the pixels of an uninitialized image";
      // A given item wins over the image's own buffer.
      m_Data = item ? item->GetData() : m_Image->GetData();
    }
    const void* GetData() const { return m_Data; }

  private:
    Image::ConstPointer m_Image;
    const void* m_Data = nullptr;
  };

  class ImageWriteAccessor
  {
  public:
    explicit ImageWriteAccessor(Image* image, const ImageDataItem* item = nullptr) : m_Image(image)
    {
      if (!m_Image || !m_Image->IsInitialized())
        mitkThrow() << "Cannot access the pixels of an uninitialized image";
      m_Data = item ? item->GetData() : m_Image->GetData();
    }
    ~ImageWriteAccessor()
    {
      if (m_Image)
        m_Image->Modified();
    }
    ImageWriteAccessor(const ImageWriteAccessor&) = delete;
    ImageWriteAccessor& operator=(const ImageWriteAccessor&) = delete;

    void* GetData() const { return m_Data; }

  private:
    Image::Pointer m_Image;
    void* m_Data = nullptr;
  };
}
