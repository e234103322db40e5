#pragma once

#include "mitkLocalStorageHandler.h"
#include "mitkVtkMapper.h"

#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>

#include <array>

class vtkActor;
class vtkImageMapToColors;
class vtkImageReslice;
class vtkImageResliceToColors;
class vtkLookupTable;
class vtkMatrix4x4;
class vtkPlaneSource;
class vtkPolyDataMapper;
class vtkTexture;

namespace mitk
{
  class Image;

  // Draws the slice of an image that the renderer's current plane cuts, at the image's voxel
  // resolution. Grey images go through the node's level window ("levelwindow") and lookup
  // table ("LookupTable", grey ramp when absent); binary images ("binary") show their
  // non-zero voxels in the node's "color"; 8-bit RGB(A) images are shown as they are.
  // "opacity", "reslice interpolation" (nearest, linear, cubic) and "texture interpolation"
  // apply. Only the part of the slice that cuts the image's box is sampled; samples outside
  // the image are transparent, and a slice that misses the box draws nothing. Slices of
  // higher "layer" lie above.
  //
  // The image is fetched through GetInput() on every render, so a subclass can substitute it.
  class ImageVtkMapper2D : public VtkMapper
  {
  public:
    mitkClassMacro(ImageVtkMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    // The image to draw: the node's data as an image (null when it is none).
    virtual const Image* GetInput();

    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}

    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;

      // Slices of grey images, and of colour images whose samples all lie in the image.
      vtkSmartPointer<vtkImageReslice> m_Reslicer;
      // Slices of colour images with samples outside the image: RGBA, transparent there.
      vtkSmartPointer<vtkImageResliceToColors> m_ColorReslicer;
      vtkSmartPointer<vtkLookupTable> m_LookupTable;
      vtkSmartPointer<vtkImageMapToColors> m_ColorMapper;
      vtkSmartPointer<vtkTexture> m_Texture;
      vtkSmartPointer<vtkPlaneSource> m_Plane;
      vtkSmartPointer<vtkPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkMatrix4x4> m_ResliceAxes;
      // Scratch matrices of each render (kept to avoid allocating per frame).
      vtkSmartPointer<vtkMatrix4x4> m_PlaneToWorld, m_VolumeToWorld, m_WorldToVolume, m_NewAxes;
      std::array<double, 8> m_LookupKey{};
      itk::ModifiedTimeType m_LookupTableTime = 0;
      bool m_HasLookupKey = false;
      itk::TimeStamp m_LastUpdateTime;
    };

    LocalStorage* GetLocalStorage(BaseRenderer* renderer) { return m_LSH.GetLocalStorage(renderer); }

  protected:
    ImageVtkMapper2D();
    ~ImageVtkMapper2D() override;

    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    void UpdateLookupTable(LocalStorage* storage, BaseRenderer* renderer, const Image* image, bool binary);

    LocalStorageHandler<LocalStorage> m_LSH;
  };
}
