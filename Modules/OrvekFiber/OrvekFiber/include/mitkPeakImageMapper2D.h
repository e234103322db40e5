#pragma once
// Draws the peak lines of a peaks-image node's registry entry in a slab around the slice.

#include <mitkFiberBundle.h>
#include <mitkLocalStorageHandler.h>
#include <mitkVtkMapper.h>

#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>

class vtkActor;
class vtkLookupTable;
class vtkOpenGLPolyDataMapper;

namespace mitk
{
  class PeakImage;

  // The slab is the image's smallest spacing thick, centred on the displayed plane. The lines
  // are given once (they are the registry's cached line bundle) and never rebuilt here.
  class PeakImageMapper2D : public VtkMapper
  {
  public:
    mitkClassMacro(PeakImageMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;
      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkOpenGLPolyDataMapper> m_Mapper;
      itk::TimeStamp m_LastUpdateTime;
    };

    void SetFiberBundle(FiberBundle* lines) { m_FiberBundle = lines; }
    FiberBundle* GetFiberBundle() const { return m_FiberBundle; }
    // The node's data as a peaks image, null when it is not one.
    PeakImage* GetInput();

    // Regenerates for a renderer that shows the node; an invisible node is left as it is.
    void Update(BaseRenderer* renderer) override;
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;
    void UpdateVtkTransform(BaseRenderer*) override {}

    // "color" white and float "shape.linewidth" 1.0 after the framework's defaults.
    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    LocalStorage* FindLocalStorage(BaseRenderer* renderer) const { return m_LSH.FindLocalStorage(renderer); }

  protected:
    PeakImageMapper2D();
    ~PeakImageMapper2D() override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
    vtkSmartPointer<vtkLookupTable> m_Lut;
    FiberBundle::Pointer m_FiberBundle;
  };
}
