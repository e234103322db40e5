#pragma once

#include "mitkBaseData.h"
#include "mitkImageDataItem.h"
#include "mitkPixelType.h"

#include <itkImportImageContainer.h>
#include <vtkSmartPointer.h>

#include <vector>

class vtkImageData;

namespace mitk
{
  // An image of up to four dimensions (x, y, z, time) held in one contiguous buffer, x
  // fastest, then y, z and time. Each time step has its own geometry (voxel-centred image
  // geometries).
  class Image : public BaseData
  {
  public:
    mitkClassMacro(Image, BaseData);
    itkFactorylessNewMacro(Self);
    mitkCloneMacro(Self);

    using BufferType = itk::ImportImageContainer<itk::SizeValueType, unsigned char>;

    // Unit spacing, origin 0, identity directions. A fourth dimension gives time steps.
    void Initialize(const PixelType& type, unsigned int dimension, const unsigned int* dimensions,
                    unsigned int channels = 1);
    // Sizes from the geometry's extents; the geometry (made an image geometry) for every step.
    void Initialize(const PixelType& type, const BaseGeometry& geometry, unsigned int timeSteps = 1,
                    unsigned int channels = 1);
    // One time step per step of the time geometry, or tDim steps when tDim is positive (the
    // geometry's last step is repeated when it has fewer); each step keeps its own geometry.
    void Initialize(const PixelType& type, const TimeGeometry& geometry, unsigned int channels = 1, int tDim = -1);
    // Same pixel type, sizes and geometry as the other image (buffer not copied).
    void Initialize(const Image* image);
    // From VTK image data (copies the scalars; origin and spacing become the geometry).
    void Initialize(vtkImageData* vtkimagedata, int channels = 1, int tDim = -1);

    bool IsInitialized() const override { return m_Initialized; }
    unsigned int GetDimension() const { return m_Dimension; }
    unsigned int GetDimension(int i) const;
    // At least four entries; entries beyond the dimension are 1.
    const unsigned int* GetDimensions() const { return m_Dimensions.data(); }
    const PixelType& GetPixelType(int n = 0) const;
    unsigned int GetNumberOfChannels() const { return 1; }
    bool IsValidTimeStep(int t) const;
    bool IsEmptyTimeStep(unsigned int t) const override;

    std::size_t GetNumberOfVoxelsPerVolume() const;
    std::size_t GetVolumeSizeInBytes() const;
    std::size_t GetBufferSizeInBytes() const;
    // Start of the buffer / of one time step's volume; null when not initialized.
    void* GetData() const;
    void* GetVolumeBuffer(int t = 0) const;
    ImageDataItem::Pointer GetVolumeData(int t = 0, int n = 0) const;
    ImageDataItem::Pointer GetImageData() const;
    // Copies one volume into the given time step.
    bool SetVolume(const void* data, int t = 0, int n = 0);
    bool SetImportVolume(const void* data, int t = 0, int n = 0) { return SetVolume(data, t, n); }
    // The buffer itself (kept alive by views and the image toolkit images that share it).
    const BufferType* GetBuffer() const { return m_Buffer; }

    // VTK view of one volume (no copy): extent of the image, spacing of the geometry, origin
    // 0; the geometry's rotation and origin are not applied.
    vtkImageData* GetVtkImageData(int t = 0, int n = 0) const;

    // Sets up the image from an image toolkit image's layout (used by the cast helpers).
    void InitializeByItkLayout(const PixelType& type, unsigned int dimension, const unsigned int* dimensions,
                               const double origin[3], const double spacing[3], const double direction[9]);

  protected:
    Image();
    Image(const Image& other);
    ~Image() override;
    itk::LightObject::Pointer InternalClone() const override;
    void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  private:
    void Allocate();

    bool m_Initialized = false;
    PixelType m_PixelType;
    unsigned int m_Dimension = 0;
    std::vector<unsigned int> m_Dimensions;
    BufferType::Pointer m_Buffer;
    mutable std::vector<vtkSmartPointer<vtkImageData>> m_VtkImages;
    mutable std::vector<itk::ModifiedTimeType> m_VtkImageTimes;
  };
}
